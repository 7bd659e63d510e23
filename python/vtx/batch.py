"""Study-sized batches on Dask distributed.

Every vtx call is self-contained, so a study (slices, frames, subjects)
splits into independent calls. ``map`` runs ``fn(item)`` for every item as
its own task on worker processes and returns the results in item order,
drawing a progress bar on the standard error stream while they run:

    from vtx import batch

    def recon(k):                          # one slice's acquired lines
        return vtx.grappa([M, N, L], k, lines[:, None], nargout=2)[1]

    images = batch.map(recon, slices, workers=2)                   # a LocalCluster
    images = batch.map(recon, slices, address="tcp://head:8786")   # a running scheduler

Each worker process runs one task at a time, and Dask starts its worker
processes with OMP_NUM_THREADS=1 (its nanny.pre-spawn-environ setting), so
the modules' own thread pools take one thread there: the processes share
the machine. The results are those of the serial loop
``[fn(x) for x in items]``, bit for bit: each call gives the same values
whatever its thread count, only in another process.

A function defined in a script is shipped to the workers by value; the
workers import vtx itself, so on a cluster every machine needs it
installed (pip install ./python), with the same version.
"""

import os
import sys
import time

__all__ = ["map", "local_cluster"]

def local_cluster(workers=None):
    """A Dask LocalCluster of ``workers`` worker processes (default: one per
    processor), one task at a time each, no dashboard. Close it when done
    (it is a context manager)."""
    from distributed import LocalCluster

    n = workers if workers is not None else (os.cpu_count() or 1)
    if not isinstance(n, int) or isinstance(n, bool) or n < 1:
        raise ValueError(f"workers must be a positive count, not {workers!r}")
    return LocalCluster(n_workers=n, threads_per_worker=1, processes=True,
                        dashboard_address=None)


def map(fn, items, *, workers=None, address=None, client=None, progress=True, timeout=None):
    """[fn(x) for x in items], each call a task on Dask distributed.

    Where the tasks run: ``client`` (a distributed.Client you keep), else
    ``address`` (a scheduler's address, e.g. "tcp://head:8786"), else a
    LocalCluster of ``workers`` processes made for this call and closed
    after it. ``progress`` draws a bar on sys.stderr (False: none).
    ``timeout`` (seconds) bounds the wait for the results: TimeoutError
    when it passes, with the unfinished tasks cancelled.

    The first task that raises is raised here (a refused vtx call as the
    VtxError with the module's message); the other tasks are cancelled.
    """
    from distributed import Client

    items = list(items)
    if sum(x is not None for x in (workers, address, client)) > 1:
        raise ValueError("give one of workers, address and client")
    if timeout is not None and not timeout > 0:
        raise ValueError(f"timeout must be a positive number of seconds, not {timeout!r}")
    if not items:
        return []

    cluster = own = None
    try:
        if client is None:
            if address is None:
                cluster = local_cluster(workers)
                own = Client(cluster, timeout=_connect_timeout(timeout))
            else:
                own = Client(address, timeout=_connect_timeout(timeout))
            client = own
        # The items go to the workers directly, not through the scheduler's
        # task graph; hash=False and pure=False: no hashing of large arrays.
        data = client.scatter(items, hash=False)
        futures = client.map(fn, data, pure=False)
        try:
            _wait(futures, timeout, sys.stderr if progress else None)
            return client.gather(futures)
        finally:
            client.cancel([f for f in futures if not f.done()])
            client.cancel(data)
    finally:
        if own is not None:
            own.close()
        if cluster is not None:
            cluster.close()


def _connect_timeout(timeout):
    return "30s" if timeout is None else f"{max(timeout, 1):g}s"


def _wait(futures, timeout, out):
    """Waits for every future, drawing the bar on ``out`` (or nothing):
    redrawn in place on a terminal, a line per tenth elsewhere (a log).
    Returns early when one fails (gather raises its error)."""
    start = time.monotonic()
    total = len(futures)
    tty = out is not None and out.isatty()
    shown = -1
    while True:
        done = sum(f.done() for f in futures)
        failed = any(f.status == "error" for f in futures)
        step = done if tty else 10 * done // total
        if out is not None and step != shown:
            _draw(out, done, total, time.monotonic() - start, tty)
            shown = step
        if done == total or failed:
            break
        if timeout is not None and time.monotonic() - start > timeout:
            if tty:
                out.write("\n")
            raise TimeoutError(f"vtx.batch: {total - done} of {total} tasks unfinished "
                               f"after {timeout:g} s")
        time.sleep(0.05)
    if tty:
        out.write("\n")
        out.flush()


def _draw(out, done, total, elapsed, tty, width=30):
    filled = width * done // total
    bar = f"[{'#' * filled}{' ' * (width - filled)}] {done}/{total} tasks, {elapsed:.1f} s"
    out.write("\r" + bar if tty else bar + "\n")
    out.flush()
