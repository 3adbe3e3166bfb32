#!/usr/bin/env python3
"""Builds the korval wheel with libkorval inside the package, offline:

    python3 python/build_wheel.py --library build/libkorval.so.1 --out DIR

The metadata is pyproject.toml's; the wheel is tagged py3-none-PLATFORM
(the package is pure Python, the library is for this machine's platform,
e.g. linux_x86_64), and needs no compiler to install. Prints the wheel's
path.
"""
import argparse
import shutil
import sys
import sysconfig
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent


def metadata():
    text = (HERE / "pyproject.toml").read_text()
    try:
        import tomllib
    except ImportError:  # Python before 3.11
        import tomli as tomllib  # type: ignore[no-redef]
    return tomllib.loads(text)


def platform_tag():
    # The interpreter's own platform, as a wheel tag: linux-x86_64 gives
    # linux_x86_64 (no manylinux claim: that needs an audit of the glibc
    # symbol versions the library uses).
    return sysconfig.get_platform().replace("-", "_").replace(".", "_")


def package_version() -> str:
    """The package's one version number, korval.__version__ (the project's
    metadata names it as dynamic)."""
    import re
    text = (HERE / "korval" / "__init__.py").read_text()
    found = re.search(r'^__version__ = "([^"]+)"', text, re.M)
    if not found:
        raise SystemExit("build_wheel: korval/__init__.py holds no __version__")
    return found.group(1)


def build(library: Path, out: Path) -> Path:
    meta = metadata()
    project = meta["project"]
    version = package_version()
    library = library.resolve()
    if not library.is_file():
        raise SystemExit(f"build_wheel: the library {library} does not exist (build the korval target first)")
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        stage = Path(work)
        package = stage / "korval"
        shutil.copytree(HERE / "korval", package, ignore=shutil.ignore_patterns("__pycache__", "*.pyc", "*.so*"))
        # The versioned name the package looks for first.
        shutil.copyfile(library, package / "libkorval.so.1")
        shutil.copyfile(HERE / "README.md", stage / "README.md")
        import os
        import warnings
        from setuptools import setup
        # setuptools' own notice that setup.py is the old way: building
        # offline with the interpreter's setuptools is the point here.
        warnings.filterwarnings("ignore", message=".*setup.py install is deprecated.*")
        here = os.getcwd()
        os.chdir(stage)
        try:
            setup(name=project["name"], version=version, description=project["description"],
                  long_description=(stage / "README.md").read_text(), long_description_content_type="text/markdown",
                  license=project["license"]["text"], python_requires=project["requires-python"],
                  install_requires=project.get("dependencies", []),
                  extras_require=project.get("optional-dependencies", {}),
                  packages=["korval"], package_data={"korval": ["py.typed", "libkorval.so.1"]},
                  zip_safe=False,
                  script_args=["-q", "bdist_wheel", "--python-tag", "py3", "--plat-name", platform_tag(),
                               "--dist-dir", str(out.resolve()), "--bdist-dir", str(stage / "bdist")])
        finally:
            os.chdir(here)
    wheel = out / f"{project['name']}-{version}-py3-none-{platform_tag()}.whl"
    if not wheel.is_file():
        raise SystemExit(f"build_wheel: setuptools did not write {wheel}")
    return wheel


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", required=True, type=Path, help="the libkorval shared library to bundle")
    parser.add_argument("--out", required=True, type=Path, help="the directory the wheel goes to")
    args = parser.parse_args()
    print(build(args.library, args.out))


if __name__ == "__main__":
    sys.exit(main())
