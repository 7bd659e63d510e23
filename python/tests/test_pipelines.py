# Worked pipelines on the phantom, as a user chains the functions from
# Python: parallel imaging, echo-planar imaging, a dynamic series and
# partial Fourier. Each step prints its error against the truth and is
# bounded; the Octave tests tests/octave/test_pipeline_*.m do the same.
import contextlib
import io

import numpy as np
import pytest

import vtx
from conftest import need
from vtx.phantom import phantom

AX = (0, 1)


def ifft2c(k):
    """Centred k-space to the centred image: fftshift(ifft2(ifftshift(k)))."""
    return np.fft.fftshift(np.fft.ifft2(np.fft.ifftshift(k, axes=AX), axes=AX), axes=AX)


def fft2c(x):
    return np.fft.fftshift(np.fft.fft2(np.fft.ifftshift(x, axes=AX), axes=AX), axes=AX)


def coil_images(k):
    """The phantom's k-space convention: ifft2(ifftshift(k)) per coil."""
    return np.fft.ifft2(np.fft.ifftshift(k, axes=AX), axes=AX)


def rss(x, axis):
    return np.sqrt((np.abs(x) ** 2).sum(axis=axis))


def error(what, got, truth, limit=None):
    e = np.linalg.norm(np.ravel(got - truth)) / np.linalg.norm(np.ravel(truth))
    print(f"  {what:46s} {e:.2e}" + ("" if limit is None else f" (limit {limit:.2g})"))
    if limit is not None:
        assert e < limit, what
    return e


quiet = contextlib.redirect_stdout  # the modules' progress lines, kept out of the way


def test_parallel_imaging():
    for m in ("grappa", "coilsens", "sense", "coilmerge"):
        need(m)
    M, N, L = 128, 128, 8
    p = phantom(M, N, L)
    inside = p["img"] > 0.15
    print(f"\nparallel imaging, {M}x{N}, {L} coils")
    # grappa: 1-based lines, readout first
    centre = np.arange(N // 2 - 11, N // 2 + 13)
    lines = np.unique(np.r_[np.arange(1, N + 1, 2), centre])
    kg, img, _ = vtx.grappa([M, N, L], p["k"][:, lines - 1], lines[:, None])
    error("grappa R=2+24: k-space", kg, p["k"], 0.01)
    error("grappa R=2+24: rss image", img, p["rss"], 0.01)
    # coilsens takes and returns lines first
    with quiet(io.StringIO()):
        maps = vtx.coilsens(p["k"][:, centre - 1].transpose(1, 0, 2), centre[:, None], [N, M], 1)
    assert maps.shape == (N, M, L)
    maps = maps.transpose(1, 0, 2)
    truth = p["maps"] / rss(p["maps"], 2)[:, :, None]
    error("coilsens: maps inside the object", maps[inside], truth[inside], 0.1)
    # sense takes the zero-filled aliased images scaled by R
    R = 4
    z = np.zeros_like(p["k"])
    z[:, ::R] = p["k"][:, ::R]
    folded = coil_images(z) * R
    with quiet(io.StringIO()):
        s = vtx.sense(maps, folded, R, nargout=1)
        s_true = vtx.sense(p["maps"], folded, R, nargout=1)
    error("sense R=4, coilsens maps: inside", s[inside], p["rss"][inside], 0.1)
    error("sense R=4, true maps", s_true, p["img"], 1e-6)
    # coilmerge: the magnitude is the object up to one scale
    m, w = vtx.coilmerge(coil_images(kg))
    a = np.abs(m[inside])
    error("coilmerge of grappa coils: |img| inside", a * (a @ p["img"][inside]) / (a @ a),
          p["img"][inside], 0.05)
    assert w.shape == (L, 1)


def epi_ghost(img, alpha, K):
    """Echo-planar k-space of the centred images img (M x N x B) whose line
    families carry +-alpha/2 readout slopes, and its K navigator lines (the
    fixture tests/fixtures/epi_ghost.m in NumPy)."""
    M, N, B = img.shape
    x = np.arange(M)[:, None] - M / 2
    h = np.fft.fftshift(np.fft.fft(np.fft.ifftshift(img, axes=1), axis=1), axes=1)
    k = np.zeros_like(h)
    r = np.zeros((M, K, B), complex)
    for b in range(B):
        up = np.exp(0.5j * alpha[b] * x)
        k[:, 0::2, b] = h[:, 0::2, b] * up
        k[:, 1::2, b] = h[:, 1::2, b] / up
        r[:, 0::2, b] = h[:, N // 2, b][:, None] / up
        r[:, 1::2, b] = h[:, N // 2, b][:, None] * up
    fwd = lambda z: np.fft.fftshift(np.fft.fft(np.fft.ifftshift(z, axes=0), axis=0), axes=0)
    return fwd(k), fwd(r)


def test_echo_planar_imaging():
    need("ghostfix")
    need("framecal")
    M, N, L = 128, 128, 8
    p = phantom(M, N, L)
    print(f"\necho-planar imaging, {M}x{N}, {L} coils")
    alpha = np.linspace(0.04, 0.12, L)
    k, r = epi_ghost(p["coil"], alpha, 3)
    kc, slopes = vtx.ghostfix(k, r)
    error("ghostfix: slopes", slopes[:, 0], alpha, 1e-5)
    error("ghosted images as acquired: rss", rss(ifft2c(k), 2), p["rss"])
    error("ghostfix: coil images", ifft2c(kc), p["coil"], 1e-5)
    # framecal: alternate lines of the two frames carry a readout phase
    phi = (0.04 * (np.arange(M)[:, None] - M / 2) + 0.8) * np.ones((1, N))
    k0 = fft2c(p["coil"])
    k1 = fft2c(p["coil"] * np.exp(1j * phi)[:, :, None])
    ev, od = k0.copy(), k1.copy()
    ev[:, 1::2], od[:, 1::2] = k1[:, 1::2], k0[:, 1::2]
    img = vtx.framecal(ev, od, nargout=1)
    assert img.shape == (M, N, 1, L)
    error("odd frame as acquired: rss", rss(ifft2c(od), 2), p["rss"])
    error("framecal: rss", rss(img[:, :, 0], 2), p["rss"], 0.01)
    error("framecal: coil images, half the phase", img[:, :, 0],
          p["coil"] * np.exp(0.5j * phi)[:, :, None], 0.01)


def test_dynamic_series():
    need("unfold")
    need("cinefilter")
    M, N, L, T = 64, 64, 4, 32
    p = phantom(M, N, L)
    print(f"\ndynamic series, {M}x{N}, {L} coils, {T} frames")
    gain = 1 + 0.1 * np.cos(np.pi * np.arange(T) / (T - 1))
    rng = np.random.default_rng(5)
    sigma = 0.01 * p["rss"].max() * np.sqrt(M * N / 2)
    k = np.zeros((M, N, 1, T, L), complex)  # D0 x D1 x slices x frames x coils
    for t in range(T):
        lines = slice((t + 1) % 2, N, 2)  # MATLAB's 1 + mod(t, 2):2:N, t from 1
        noise = sigma * (rng.standard_normal((M, N // 2, L)) + 1j * rng.standard_normal((M, N // 2, L)))
        k[:, lines, 0, t] = 2 * (gain[t] * p["k"][:, lines] + noise)
    kf, filt = vtx.unfold(k, "h", 0.1)
    assert kf.shape == k.shape
    before, ca = coil_images(k)[:, :, 0], coil_images(kf)[:, :, 0]  # M x N x T x L
    after = rss(ca, 3)
    truth = p["rss"][:, :, None] * gain
    f = T // 2 - 1
    error(f"frame {f + 1} as acquired", rss(before, 3)[:, :, f], truth[:, :, f])
    error(f"unfold: frame {f + 1}", after[:, :, f], truth[:, :, f], 0.15)
    y = rss(np.stack([vtx.cinefilter(ca[:, :, :, c], 0.2, [1, -0.8]) for c in range(L)], 3), 3)
    e0 = error(f"unfold alone: frame {T}", after[:, :, -1], truth[:, :, -1])
    e1 = error(f"unfold + cinefilter: frame {T}", y[:, :, -1], truth[:, :, -1], 0.07)
    assert e1 < e0


def test_partial_fourier():
    need("halfscan")
    M, N, L = 128, 128, 8
    p = phantom(M, N, L)
    print(f"\npartial Fourier 5/8, {M}x{N}, {L} coils")
    nacq = N * 5 // 8
    K = fft2c(p["coil"])
    img = np.zeros((M, N, L))
    for c in range(L):
        h, _ = vtx.halfscan(K[:, :nacq, c], [M, N])
        # complex with zero imaginary parts (Octave would make it real)
        assert h.shape == (M, N) and h.dtype == np.complex128 and not h.imag.any()
        img[:, :, c] = h.real
    zf = K.copy()
    zf[:, nacq:] = 0
    error("zero-filled: rss", rss(ifft2c(zf), 2), p["rss"])
    error("halfscan: rss", rss(img, 2), p["rss"], 0.08)
    inside = p["img"] > 0.15
    error("halfscan: coil 1 inside, against |coil|", img[:, :, 0][inside],
          np.abs(p["coil"][:, :, 0])[inside], 0.08)
