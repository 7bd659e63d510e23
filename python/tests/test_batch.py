"""vtx.batch on Dask distributed: a small two-subject, multi-slice study on a
LocalCluster of two worker processes gives the serial loop's results bit
for bit; refused calls, bad settings and a timeout reach the caller.
Every test runs under an alarm, so a hung cluster fails instead of waiting."""

import os
import signal
import time

import numpy as np
import pytest

import vtx
from conftest import need

pytest.importorskip("distributed")
from vtx import batch  # noqa: E402
from vtx.phantom import phantom  # noqa: E402

M, N, L = 32, 32, 4
LINES = np.unique(np.r_[1:N + 1:2, N // 2 - 3:N // 2 + 5]).astype(float)  # R = 2, 8 centre lines


@pytest.fixture(autouse=True)
def alarm():
    def hung(signum, frame):
        raise TimeoutError("Dask test did not finish in 180 s")

    old = signal.signal(signal.SIGALRM, hung)
    signal.alarm(180)
    try:
        yield
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, old)


def study(subjects=2, slices=4):
    """Acquired lines of each subject's slices: the phantom's k-space, a
    per-slice scale and each subject's own noise."""
    p = phantom(M, N, L)
    acq = LINES.astype(int) - 1
    items = []
    for s in range(subjects):
        rng = np.random.default_rng(100 + s)
        for z in range(slices):
            k = p["k"][:, acq] * (1 + 0.2 * z)
            k = k + 0.01 * (rng.standard_normal(k.shape) + 1j * rng.standard_normal(k.shape))
            items.append(np.asfortranarray(k))
    return items


def recon(k):
    """One slice: GRAPPA's k-space, image and kernels, the process that ran
    it and that process's thread setting for the modules."""
    return (os.getpid(), os.environ.get("OMP_NUM_THREADS")), vtx.grappa([M, N, L], k, LINES[:, None])


def same(a, b):
    """Equal bit for bit, through dicts and lists of arrays."""
    if isinstance(b, np.ndarray):
        return (isinstance(a, np.ndarray) and a.dtype == b.dtype and a.shape == b.shape
                and a.tobytes() == b.tobytes())
    if isinstance(b, dict):
        return isinstance(a, dict) and a.keys() == b.keys() and all(same(a[k], b[k]) for k in b)
    if isinstance(b, (list, tuple)):
        return type(a) is type(b) and len(a) == len(b) and all(map(same, a, b))
    return a == b


def test_study_on_two_processes_equals_serial_loop(capsys):
    need("grappa")
    items = study()
    serial = [recon(k)[1] for k in items]
    parallel = batch.map(recon, items, workers=2, timeout=120)
    assert len(parallel) == len(items)
    pids = {pid for (pid, _), _ in parallel}
    assert len(pids) == 2 and os.getpid() not in pids  # both worker processes took slices
    assert {threads for (_, threads), _ in parallel} == {"1"}  # the processes share the machine
    for (_, got), want in zip(parallel, serial):
        assert same(got, want)
    bar = capsys.readouterr().err
    assert f"{len(items)}/{len(items)} tasks" in bar


def _refused(x):
    return vtx.xform2(x, "f")


def test_refused_call_reaches_caller_and_cluster_closes():
    need("xform2")
    from distributed import Client, LocalCluster

    cluster = LocalCluster(n_workers=1, threads_per_worker=1, processes=True, dashboard_address=None)
    try:
        client = Client(cluster, timeout="60s")
        try:
            with pytest.raises(vtx.VtxError) as err:
                batch.map(_refused, [np.ones((4, 4)), "text"], client=client, timeout=120,
                          progress=False)
            with pytest.raises(vtx.VtxError) as here:
                _refused("text")
            assert err.value.module == "xform2" and err.value.message == here.value.message
            # the caller's client still works after a failed batch
            out = batch.map(_refused, [np.ones((2, 2))], client=client, timeout=120, progress=False)
            assert np.array_equal(out[0], vtx.xform2(np.ones((2, 2)), "f"))
        finally:
            client.close()
    finally:
        cluster.close()


def _sleep(seconds):
    time.sleep(seconds)
    return seconds


def test_timeout_raises_and_does_not_hang():
    start = time.monotonic()
    with pytest.raises(TimeoutError, match="1 of 1 tasks unfinished"):
        batch.map(_sleep, [60], workers=1, timeout=2, progress=False)
    assert time.monotonic() - start < 60  # the sleeping task was not waited for


@pytest.mark.parametrize("kwargs, message", [
    ({"workers": 0}, "workers must be a positive count"),
    ({"workers": 2.5}, "workers must be a positive count"),
    ({"workers": 2, "address": "tcp://127.0.0.1:1"}, "one of workers, address and client"),
    ({"timeout": 0}, "timeout must be a positive number"),
])
def test_bad_settings_are_refused_before_any_cluster(kwargs, message):
    with pytest.raises(ValueError, match=message):
        batch.map(_sleep, [0], **kwargs)


def test_no_items_no_cluster():
    assert batch.map(_sleep, [], address="tcp://127.0.0.1:1") == []
