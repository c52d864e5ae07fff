"""Builds the compiled module with CMake from the sources of this repository (the folder
above this one), so the package needs nothing but the repository and Debian's packages."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


class CMakeExtension(Extension):
    def __init__(self, name):
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DTAVLO_BUILD_PYTHON=ON",
            "-DTAVLO_BUILD_TESTS=OFF",
            "-DTAVLO_BUILD_BENCH=OFF",
            f"-DPython_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        # TAVLO_JOBS caps the compile jobs, as it does for scripts/build.sh.
        jobs = os.environ.get("TAVLO_JOBS") or str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "tavlo_python",
                        "--parallel", jobs], check=True)
        built = next((build_dir / "python" / "tavlo").glob("_tavlo*.so"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    packages=["tavlo"],
    package_data={"tavlo": ["*.pyi", "py.typed"]},
    ext_modules=[CMakeExtension("tavlo._tavlo")],
    cmdclass={"build_ext": CMakeBuild},
    zip_safe=False,
)
