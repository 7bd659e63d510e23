# Console text, warnings and standard error; parallel calls.
import ctypes
import inspect
import io
import re
import sys
import threading

import numpy as np
import pytest

import vtx
from conftest import ROOT, crandn, need
from vtx.phantom import phantom

host = vtx._get_host()


class Recorder:
    """A stdout that notes whether each text arrived during the call."""

    def __init__(self, lock):
        self.lock, self.parts = lock, []

    def write(self, s):
        self.parts.append((s, self.lock.locked()))

    def flush(self):
        pass


def test_console_text_reaches_sys_stdout_while_the_call_runs(monkeypatch):
    need("grappa")
    _, lock = host.function("grappa")
    rec = Recorder(lock)
    monkeypatch.setattr(sys, "stdout", rec)
    with pytest.raises(vtx.VtxError):
        vtx.grappa([8, 8], 1, 1)
    assert rec.parts == [("1st input: Need to declare a real 1-by-3 array for the output data size\n",
                          True)]


def test_warnings_and_standard_error(capfd, rng):
    need("xform2")
    x = crandn(rng, 8, 4)
    host.lib.mexhost_fail_next_getstring.argtypes = [ctypes.c_int]
    host.lib.mexhost_fail_next_getstring(3)
    with pytest.warns(vtx.VtxWarning, match="^Error in copying FFT direction argument.$") as w:
        y = vtx.xform2(x, "b")
    assert w[0].filename == __file__  # reported where vtx was called
    assert np.array_equal(y, vtx.xform2(x, "f"))  # the direction stays forward
    out, err = capfd.readouterr()
    assert "Status: 3\n" in err and "Status" not in out


def test_calls_in_parallel_threads_give_the_serial_results():
    need("xform2")
    need("grappa")
    M, N, L = 64, 64, 4
    p = phantom(M, N, L)
    lines = np.unique(np.r_[1:N + 1:2, N // 2 - 7:N // 2 + 9]).astype(float)
    data = p["k"][:, lines.astype(int) - 1, :]
    jobs = [lambda: vtx.grappa([M, N, L], data, lines[:, None], nargout=2),
            lambda: vtx.xform2(p["k"], "b")] * 4
    serial = [j() for j in jobs]
    results = [None] * len(jobs)

    def run(i):
        results[i] = jobs[i]()

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(jobs))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for s, r in zip(serial, results):
        s, r = (s, r) if isinstance(s, tuple) else ((s,), (r,))
        assert all(np.array_equal(a, b) for a, b in zip(s, r))


def test_nargout_must_be_a_count():
    for n in (-1, 1.0, True, "1"):
        with pytest.raises(ValueError):
            vtx.xform2(np.ones((2, 2)), nargout=n)


def test_a_module_not_built_raises(monkeypatch, tmp_path):
    monkeypatch.setattr(host, "mex_dir", tmp_path)
    monkeypatch.setattr(host, "functions", {})
    with pytest.raises(vtx.VtxError, match="module not built"):
        vtx.framecal(np.ones((4, 4, 2)), np.ones((4, 4, 2)))


def test_integer_arrays_and_python_ints_are_doubles_as_in_matlab():
    need("grappa")
    M, N, L = 16, 16, 2
    p = phantom(M, N, L)
    lines = np.unique(np.r_[1:N + 1:2, N // 2 - 3:N // 2 + 5])
    data = p["k"][:, lines - 1, :]
    want = vtx.grappa([M, N, L], data, lines[:, None].astype(float), nargout=1)
    for sz, ln in [(np.array([M, N, L]), lines[:, None]),               # int64
                   (np.array([M, N, L], np.int32), lines[:, None].astype(np.uint16)),
                   ((M, N, L), lines[:, None].tolist())]:
        assert np.array_equal(vtx.grappa(sz, data, ln, nargout=1), want)


@pytest.mark.parametrize("name, args, stderr", [
    ("coilmerge", (np.ones((4, 4, 2)),), "VBC function only supports 'dblc' type data at this time.\n"),
    ("lcurvesense", (np.ones((4, 4, 2), complex), np.ones((1, 2), complex), [[4, 0]]),
     " input phase encode point out of range: (4,0) > (4,4)\n"),
])
def test_a_refusal_on_standard_error_is_in_the_exception(name, args, stderr, capsys):
    need(name)
    with pytest.raises(vtx.VtxError) as e:
        getattr(vtx, name)(*args)
    assert e.value.stderr == stderr and stderr.strip() in str(e.value)
    assert "outputs asked for" not in str(e.value)
    assert capsys.readouterr().err == stderr  # still on the standard error stream


def test_solver_lines_on_standard_output_reach_sys_stdout(monkeypatch, capfd):
    need("lcurvesense")
    M, N, L = 8, 8, 2
    p = phantom(M, N, L)
    x, y = np.meshgrid(np.arange(M), np.arange(N), indexing="ij")
    Y = np.c_[x.ravel(), y.ravel()]
    k = np.stack([np.fft.fft2(p["coil"][:, :, c]).ravel(order="F") for c in range(L)], axis=1)
    text = io.StringIO()
    monkeypatch.setattr(sys, "stdout", text)
    vtx.lcurvesense(p["maps"], k / np.sqrt(M * N), Y, [0.01, 0.1], 5, nargout=1)
    assert re.search(r"^ k = \d+, lam_opt = \S+$", text.getvalue(), re.M)
    assert capfd.readouterr().out == ""  # not on the process's own stream


def test_signatures_name_the_matlab_inputs_and_docstrings_are_the_help():
    sig = inspect.signature(vtx.grappa)
    assert list(sig.parameters) == ["sz", "data", "lines", "ksize", "dks", "params_in", "radius",
                                    "grog", "nargout"]
    assert [p.default is p.empty for p in sig.parameters.values()][:4] == [True, True, True, False]
    assert list(inspect.signature(vtx.xform2).parameters) == ["x", "dir", "nargout"]
    for name in vtx._table.MODULES:
        help_file = ROOT / "matlab" / f"{name}.m"
        first = help_file.read_text().splitlines()[0][1:]
        assert vtx.__dict__[name].__doc__.startswith(first + "\n")
        assert f"vtx.{name}(" in vtx.__dict__[name].__doc__


def test_inputs_by_name_fill_their_places():
    need("xform2")
    x = phantom(8, 8, 1)["k"][:, :, 0]
    assert np.array_equal(vtx.xform2(x=x, dir="b"), vtx.xform2(x, "b"))
    assert np.array_equal(vtx.xform2(x, dir="b"), vtx.xform2(x, "b"))
    for kwargs, error in [({"dir": "b"}, "needs 'x' too"), ({"x": x, "y": 1}, "no input named 'y'")]:
        with pytest.raises(TypeError, match=error):
            vtx.xform2(**kwargs)
    with pytest.raises(TypeError, match="twice"):
        vtx.xform2(x, x=x)


def _resident_bytes():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * 4096


def test_outputs_are_handed_over_without_a_copy_and_released_when_collected(rng):
    need("xform2")
    need("unfold")
    x = crandn(rng, 32, 24, 3)
    y = vtx.xform2(x, "f")
    assert type(y.base).__name__ == "_HostValues" and y.flags.f_contiguous and y.flags.writeable
    np.testing.assert_allclose(y, np.fft.fft2(x, axes=(0, 1)), rtol=0, atol=1e-12)
    y[0, 0, 0] = 7  # the result is the caller's to change
    assert y[0, 0, 0] == 7
    k, filt = vtx.unfold(crandn(rng, 4, 4, 1, 9, 2), "h", 0.1, nargout=2)  # each output taken
    assert k.shape == (4, 4, 1, 9, 2) and filt.shape[0] == 16
    # a column-major complex argument is lent to the module, not copied: it
    # comes back unchanged, also from modules that read it in place
    z = crandn(rng, 24, 20, 6)
    z0 = z.copy(order="F")
    for call in (lambda: vtx.xform2(z, "b"), lambda: vtx.cinefilter(z, 0.1, [1, -0.9]),
                 lambda: vtx.unfold(z[:, :, None, :, None], "h", 0.1)):
        call()
        assert np.array_equal(z, z0)
    np.testing.assert_allclose(vtx.xform2(z[:, :, 1:3]), np.fft.fft2(z[:, :, 1:3], axes=(0, 1)),
                               rtol=0, atol=1e-12)  # a lent view starts where the view does
    # 40 outputs of 16 MB, each dropped at once: nothing stays behind
    big = crandn(rng, 256, 256, 16)
    vtx.xform2(big)
    before = _resident_bytes()
    for _ in range(40):
        vtx.xform2(big)
    assert _resident_bytes() - before < 200e6
