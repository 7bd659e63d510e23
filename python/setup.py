"""Build hooks of the vtx wheel: `pip install ./python` from the source tree
builds mexhost and the interleaved modules with the tree's CMake build
(after tools/bootstrap when KISS FFT is not built yet) and packs them with
the modules' help files into vtx/_lib/. The wheel holds libraries for this
machine, loaded through ctypes: it is tagged for the platform but for no
Python ABI, py3-none-<platform>.

VTX_CMAKE_BUILD names a CMake build folder to use (an existing one is only
brought up to date, with its own options); by default a fresh one goes into
setuptools' temporary build folder.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: pip falls back to a plain install
    bdist_wheel = None

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def modules():
    """Every module with a gateway, as the CMake build decides."""
    return sorted(d.name for d in (ROOT / "modules").iterdir()
                  if (d / f"{d.name}.cpp").is_file())


def run(cmd, **kw):
    print("vtx build:", " ".join(str(c) for c in cmd), flush=True)
    subprocess.run([str(c) for c in cmd], check=True, **kw)


class BuildWithCMake(build_py):
    def run(self):
        super().run()
        if not (ROOT / "CMakeLists.txt").is_file() or not (ROOT / "modules").is_dir():
            raise RuntimeError("vtx: setup.py builds from the source tree: run pip install "
                               "on the python/ folder of a checkout")
        build = os.environ.get("VTX_CMAKE_BUILD")
        build = Path(build).resolve() if build else \
            Path(self.get_finalized_command("build").build_temp).resolve() / "cmake"
        # The bootstrap builds KISS FFT into .deps; it also installs what the
        # tests need, so it runs only when the library is missing.
        if not (ROOT / ".deps" / "kissfft-ieee" / "lib" / "libkissfft-double.a").is_file():
            run([ROOT / "tools" / "bootstrap"])
        configure = ["cmake", "-S", ROOT, "-B", build]
        if not (build / "CMakeCache.txt").is_file():
            configure += ["-DCMAKE_BUILD_TYPE=Release", "-DVTX_OCTAVE=OFF", "-DVTX_TESTS=OFF"]
        run(configure)
        names = modules()
        run(["cmake", "--build", build, "-j", str(os.cpu_count() or 1),
             "--target", "mexhost"] + [f"mexi_{m}" for m in names])

        lib = Path(self.build_lib) / "vtx" / "_lib"
        shutil.rmtree(lib, ignore_errors=True)
        (lib / "mex-interleaved").mkdir(parents=True)
        (lib / "help").mkdir()
        shutil.copy2(build / "libmexhost.so", lib)
        for m in names:
            shutil.copy2(build / "mex-interleaved" / f"{m}.so", lib / "mex-interleaved")
            help_file = ROOT / "matlab" / f"{m}.m"
            if help_file.is_file():
                shutil.copy2(help_file, lib / "help")


cmdclass = {"build_py": BuildWithCMake}

if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        def finalize_options(self):
            super().finalize_options()
            self.root_is_pure = False

        def get_tag(self):
            _, _, platform = super().get_tag()
            return "py3", "none", platform

    cmdclass["bdist_wheel"] = PlatformWheel


def cmake_version():
    """The version has one home, the CMake project."""
    found = re.search(r"^project\(vtx VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text(), re.M)
    if not found:
        raise RuntimeError("vtx: no version in CMakeLists.txt's project()")
    return found.group(1)


setup(version=cmake_version(), cmdclass=cmdclass)
