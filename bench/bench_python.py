#!/usr/bin/python3
"""vtx.xform2 and vtx.grappa from Python against NumPy implementations of
the same computations, on the same data in the same run: numpy.fft for the
transforms, numpy.linalg.lstsq for the GRAPPA kernel fit. Every row at 1
and 2 workers (vtx.set_num_threads) and NumPy's BLAS at 1 and 2 threads
where it lets them be set (OpenBLAS, BLIS; numpy.fft and the reference
BLAS run on one). Ratios are vtx time / NumPy time at the same count
(below 1: vtx is faster); vtx times include the conversions in and out.

    make build && /usr/bin/python3 bench/bench_python.py
"""

import os

# Room for two BLAS threads; each row sets the count it runs at.
for v in ("OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[v] = "2"
os.environ["OMP_NUM_THREADS"] = "1"

import io  # noqa: E402
import contextlib  # noqa: E402
import ctypes  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402
from pathlib import Path  # noqa: E402

import numpy as np  # noqa: E402

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
import vtx  # noqa: E402
from vtx.phantom import phantom  # noqa: E402


def best_time(f, runs):
    """Least wall time of runs calls, after one warm-up call."""
    f()
    best = float("inf")
    for _ in range(runs):
        t = time.perf_counter()
        f()
        best = min(best, time.perf_counter() - t)
    return best


def blas_setter():
    """The loaded BLAS's thread-count call, or None (the reference BLAS)."""
    process = ctypes.CDLL(None)
    for name in ("openblas_set_num_threads", "bli_thread_set_num_threads"):
        try:
            f = getattr(process, name)
        except AttributeError:
            continue
        f.argtypes = [ctypes.c_int]
        return f
    return None


def timed_by_workers(module, peer, runs):
    """[vtx at 1, vtx at 2, peer at 1, peer at 2] least times: the module
    at 1 and 2 workers, the peer with its BLAS on 1 and 2 threads."""
    setter = blas_setter()
    t = [0.0] * 4
    for n in (1, 2):
        vtx.set_num_threads(n)
        if setter is not None:
            setter(n)
        t[n - 1] = best_time(module, runs)
        t[1 + n] = best_time(peer, runs)
    vtx.set_num_threads(1)
    if setter is not None:
        setter(1)
    return t


def peer_first_order(k, b, a1):
    """y(n) = b k(n) + a1 y(n-1) along the frames, every pixel at once."""
    y = np.empty_like(k)
    w = np.zeros(k.shape[:2], dtype=k.dtype)
    for n in range(k.shape[2]):
        w = k[:, :, n] + a1 * w
        y[:, :, n] = b * w
    return y


def peer_grappa(sz, data, lines):
    """GRAPPA in NumPy: kernel 2x5, one gap of 2 (pattern *x*), calibration
    over whole ACS lines, weights by lstsq; the module's coefficient layout."""
    M, N, L = sz
    ky, kx = 2, 5
    grid = np.zeros((M, N, L), complex)
    grid[:, lines, :] = data
    acq = np.zeros(N, bool)
    acq[lines] = True
    y = np.arange(N)
    both = acq[(y - 1) % N] & acq[(y + 1) % N]
    acs, miss = np.nonzero(acq & both)[0], np.nonzero(~acq & both)[0]

    def sources(targets):
        A = np.empty((M * len(targets), ky * kx * L), complex)
        for k in range(kx):
            xs = (np.arange(M) + k - (kx - 1) // 2) % M
            for l, dy in enumerate((-1, 1)):
                cols = l + ky * (np.arange(L) + L * k)
                A[:, cols] = grid[xs][:, (targets + dy) % N, :].reshape(-1, L, order="F")
        return A

    W = np.linalg.lstsq(sources(acs), grid[:, acs, :].reshape(-1, L, order="F"), rcond=None)[0]
    k = grid.copy()
    k[:, miss, :] = (sources(miss) @ W).reshape(M, len(miss), L, order="F")
    return k


def main():
    quiet = contextlib.redirect_stdout(io.StringIO())
    if blas_setter() is None:
        print("NumPy's BLAS sets no thread count: its peers run on one thread in both columns")
    print(f"{'case':<28} {'w=1 ms':>9} {'w=2 ms':>9} {'speedup':>7} {'peer1 ms':>9} "
          f"{'peer2 ms':>9} {'r@1':>6} {'r@2':>6} {'max |d|':>9}")

    def row(case, t, d):
        print(f"{case:<28} {1e3 * t[0]:9.1f} {1e3 * t[1]:9.1f} {t[0] / t[1]:7.2f} "
              f"{1e3 * t[2]:9.1f} {1e3 * t[3]:9.1f} {t[0] / t[2]:6.2f} {t[1] / t[3]:6.2f} "
              f"{d:9.1e}")

    if "xform2" in vtx.available():
        rng = np.random.default_rng(1)
        for M, N, L in ((256, 256, 32), (192, 192, 32), (160, 160, 32), (224, 224, 32),
                        (320, 320, 32)):
            # column-major, as the MATLAB form of the call lays it out
            x = np.asfortranarray(rng.standard_normal((M, N, L)) + 1j * rng.standard_normal((M, N, L)))
            for d, peer in (("f", np.fft.fft2), ("b", np.fft.ifft2)):
                with quiet:
                    t = timed_by_workers(lambda: vtx.xform2(x, d),
                                         lambda: peer(x, axes=(0, 1)), 10)
                    y = vtx.xform2(x, d)
                ref = peer(x, axes=(0, 1))
                row(f"xform2 {M}x{N}x{L} '{d}'", t, np.abs(y - ref).max() / np.abs(ref).max())

    if "cinefilter" in vtx.available():
        rng = np.random.default_rng(2)
        k = rng.standard_normal((128, 128, 200)) + 1j * rng.standard_normal((128, 128, 200))
        k = np.asfortranarray(k)
        t = timed_by_workers(lambda: vtx.cinefilter(k, 0.1, [1, -0.9]),
                             lambda: peer_first_order(k, 0.1, 0.9), 5)
        ref = peer_first_order(k, 0.1, 0.9)
        d = np.abs(vtx.cinefilter(k, 0.1, [1, -0.9]) - ref).max() / np.abs(ref).max()
        row("cinefilter 128x128x200 1st", t, d)

    if "grappa" in vtx.available():
        M = N = 256
        lines = np.unique(np.r_[1:N + 1:2, N // 2 - 11:N // 2 + 13]).astype(float)
        acq = lines.astype(int) - 1
        for L in (8, 32):
            data = phantom(M, N, L)["k"][:, acq, :]
            t = timed_by_workers(
                lambda: vtx.grappa([M, N, L], data, lines[:, None], "2x5", nargout=1),
                lambda: peer_grappa((M, N, L), data, acq), 3)
            kv = vtx.grappa([M, N, L], data, lines[:, None], "2x5", nargout=1)
            kn = peer_grappa((M, N, L), data, acq)
            row(f"grappa {M}x{N}x{L} R=2+24", t, np.abs(kv - kn).max() / np.abs(kn).max())


if __name__ == "__main__":
    main()
