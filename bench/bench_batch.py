#!/usr/bin/python3
"""vtx.batch on Dask distributed: the study of demo/batch_study.py (every
slice by vtx.grappa) mapped on LocalClusters of 1 and 2 worker processes,
against the serial loop in this process, all in one run. The clusters are
started and warmed (vtx imported, modules loaded) before the clock runs;
their start is printed apart. The speed-up is the 1-worker time over the
2-worker time.

    /usr/bin/python3 bench/bench_batch.py [subjects slices size]
"""

import sys
import time
from pathlib import Path

root = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(root / "demo"))
from batch_study import batch, make_study, recon_slice  # noqa: E402


def main():
    subjects, slices, size = (int(a) for a in (sys.argv[1:4] if len(sys.argv) > 3 else (2, 8, 128)))
    from distributed import Client

    items = make_study(subjects, slices, size)
    recon_slice(items[0])  # the module loaded here too
    t = time.perf_counter()
    serial = [recon_slice(x) for x in items]
    times = {"serial": time.perf_counter() - t}

    for workers in (1, 2):
        t = time.perf_counter()
        cluster = batch.local_cluster(workers)
        try:
            client = Client(cluster, timeout="60s")
            try:
                client.wait_for_workers(workers, timeout=60)
                batch.map(recon_slice, items[:workers], client=client, progress=False, timeout=600)
                start = time.perf_counter() - t
                t = time.perf_counter()
                out = batch.map(recon_slice, items, client=client, progress=False, timeout=600)
                times[workers] = time.perf_counter() - t
            finally:
                client.close()
        finally:
            cluster.close()
        same = all(a.tobytes() == b.tobytes() for a, b in zip(out, serial))
        print(f"bench_batch: {workers} worker process{'es' if workers > 1 else ''}: "
              f"{times[workers]:.2f} s (cluster start {start:.1f} s), "
              f"{'equal to' if same else 'DIFFERENT from'} the serial loop")

    print(f"bench_batch: {subjects}x{slices} slices of {size}x{size}x8 by grappa: serial "
          f"{times['serial']:.2f} s, 1 worker {times[1]:.2f} s, 2 workers {times[2]:.2f} s, "
          f"speed-up at 2 workers {times[1] / times[2]:.2f}x (serial/2 workers "
          f"{times['serial'] / times[2]:.2f}x)")


if __name__ == "__main__":
    main()
