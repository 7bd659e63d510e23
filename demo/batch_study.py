#!/usr/bin/python3
"""A study reconstructed as independent tasks on Dask distributed.

Subjects by slices of undersampled multi-coil k-space (the phantom, each
slice scaled, each subject with its own noise; every other line plus 24
centre lines), every slice by vtx.grappa as one task, on a LocalCluster of
worker processes or on the scheduler named by --address. The images are
checked against the serial loop's, bit for bit, and both times printed.

    /usr/bin/python3 demo/batch_study.py                  # 2 subjects x 8 slices, 2 workers
    /usr/bin/python3 demo/batch_study.py --workers 4 --subjects 10 --slices 30
    /usr/bin/python3 demo/batch_study.py --address tcp://head:8786
"""

import argparse
import sys
import time
from pathlib import Path

import numpy as np

root = Path(__file__).resolve().parents[1]
# The tree's package over the tree's build; without a build, the installed vtx.
if (root / "build" / "libmexhost.so").is_file():
    sys.path.insert(0, str(root / "python"))
import vtx  # noqa: E402
from vtx import batch  # noqa: E402
from vtx.phantom import phantom  # noqa: E402


def make_study(subjects, slices, n=128, coils=8):
    """One item per slice, subject by subject: the acquired lines of the
    slice's centred k-space (n x lines x coils), their numbers and the grid."""
    p = phantom(n, n, coils)
    lines = np.unique(np.r_[1:n + 1:2, n // 2 - 11:n // 2 + 13]).astype(float)
    acq = lines.astype(int) - 1
    items = []
    for s in range(subjects):
        rng = np.random.default_rng(1000 + s)
        sigma = 1e-3 * np.abs(p["k"]).max()
        for z in range(slices):
            k = p["k"][:, acq] * (1 + 0.5 * np.sin(np.pi * z / max(slices, 1)))
            k = k + sigma * (rng.standard_normal(k.shape) + 1j * rng.standard_normal(k.shape))
            items.append({"k": np.asfortranarray(k), "lines": lines, "size": [n, n, coils]})
    return items


def recon_slice(item):
    """One slice's GRAPPA image (root-sum-of-squares of the completed coils)."""
    return vtx.grappa(item["size"], item["k"], item["lines"][:, None], nargout=2)[1]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--subjects", type=int, default=2)
    ap.add_argument("--slices", type=int, default=8)
    ap.add_argument("--size", type=int, default=128)
    ap.add_argument("--workers", type=int, default=2)
    ap.add_argument("--address", help="a running Dask scheduler instead of a LocalCluster")
    args = ap.parse_args()

    items = make_study(args.subjects, args.slices, args.size)
    t = time.perf_counter()
    serial = [recon_slice(x) for x in items]
    t_serial = time.perf_counter() - t

    where = {"address": args.address} if args.address else {"workers": args.workers}
    t = time.perf_counter()
    parallel = batch.map(recon_slice, items, **where)  # the cluster's start included
    t_batch = time.perf_counter() - t

    same = all(a.tobytes() == b.tobytes() for a, b in zip(parallel, serial))
    print(f"batch study: {args.subjects} subjects x {args.slices} slices of "
          f"{args.size}x{args.size}x8, serial {t_serial:.1f} s, Dask "
          f"({args.address or f'{args.workers} worker processes'}) {t_batch:.1f} s, "
          f"results {'equal' if same else 'DIFFER from'} the serial loop's bit for bit")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
