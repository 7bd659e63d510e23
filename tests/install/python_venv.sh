#!/usr/bin/env bash
# The Python package as a user installs it on Debian: a venv that sees
# Debian's NumPy and setuptools, `pip install ./python` with no package
# index, then from outside the tree: the wheel is tagged for the platform,
# the libraries and help come from the installed package, a call works.
# Usage: tests/install/python_venv.sh [CMake build folder to bring up to date
# instead of a fresh one]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

/usr/bin/python3 -m venv --system-site-packages "$tmp/venv"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1
unset VTX_BUILD PYTHONPATH
if [ -n "${1:-}" ]; then
  export VTX_CMAKE_BUILD="$1"
fi
start=$(date +%s)
(cd "$root" && "$tmp/venv/bin/pip" install --no-build-isolation ./python) >"$tmp/pip.log" 2>&1 ||
  { cat "$tmp/pip.log" >&2; exit 1; }
echo "python venv: pip install $(($(date +%s) - start)) s"

cd "$tmp"
venv/bin/python - "$root" <<'PY'
import importlib.metadata as md
import platform
import sys
from pathlib import Path

import numpy as np
import vtx

root = Path(sys.argv[1])
here = Path(vtx.__file__).resolve().parent
assert root not in here.parents, f"vtx imported from the tree: {here}"
assert vtx.build_dir() == here / "_lib", vtx.build_dir()

dist = md.distribution("vtx")
wheel = dist.read_text("WHEEL")
tag = next(line.split(": ")[1] for line in wheel.splitlines() if line.startswith("Tag: "))
assert tag.startswith("py3-none-") and tag.endswith(platform.machine()), tag
assert "Root-Is-Purelib: false" in wheel
assert dist.version == vtx.__version__, (dist.version, vtx.__version__)

modules = sorted(d.name for d in (root / "modules").iterdir() if (d / f"{d.name}.cpp").is_file())
assert sorted(vtx.available()) == modules, vtx.available()
assert "XFORM2" in vtx.xform2.__doc__  # the module's help, packed beside it

x = np.random.default_rng(1).standard_normal((8, 6, 2))
assert np.allclose(vtx.xform2(x), np.fft.fft2(x, axes=(0, 1)), atol=1e-12)
print(f"python venv: vtx {dist.version}, wheel {tag}, {len(modules)} modules")
PY
