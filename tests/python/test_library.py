"""Finding the library: KORVAL_LIBRARY, the package's prefix, the system;
and the package installed as a user installs it."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import PACKAGE_DIR, SANITIZED, SOURCE

PROBE = "import korval; r = korval.run({!r}); print(korval.library_path()); print(r.points[0].total_settlement)"
EXAMPLE = str(SOURCE / "examples" / "square_footing.dat")


def python(code, env, cwd=None, executable=sys.executable):
    return subprocess.run([executable, "-c", code], env=env, cwd=cwd, capture_output=True, text=True, timeout=120)


def clean_env(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("KORVAL_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    env.update(extra)
    return env


def test_korval_library_that_cannot_load_is_named(tmp_path):
    missing = str(tmp_path / "libnothing.so")
    out = python(PROBE.format(EXAMPLE), clean_env(KORVAL_LIBRARY=missing, PYTHONPATH=str(PACKAGE_DIR)))
    assert out.returncode != 0
    assert "LibraryNotFoundError" in out.stderr and missing in out.stderr


def test_not_found_names_the_places_looked(tmp_path):
    copy = tmp_path / "site" / "korval"
    shutil.copytree(PACKAGE_DIR / "korval", copy)
    out = python(PROBE.format(EXAMPLE), clean_env(PYTHONPATH=str(copy.parent)))
    assert out.returncode != 0
    assert "KORVAL_LIBRARY" in out.stderr
    assert str(copy / "libkorval.so.1") in out.stderr
    assert "on the system's library search path" in out.stderr


def test_library_beside_the_package(tmp_path):
    copy = tmp_path / "site" / "korval"
    shutil.copytree(PACKAGE_DIR / "korval", copy)
    shutil.copy(os.environ["KORVAL_LIBRARY"], copy / "libkorval.so.1")
    out = python(PROBE.format(EXAMPLE), clean_env(PYTHONPATH=str(copy.parent)), cwd=tmp_path)
    assert out.returncode == 0, out.stderr
    path, total = out.stdout.split()
    assert Path(path) == copy / "libkorval.so.1" and float(total) > 1.0


@pytest.mark.skipif(not os.environ.get("KORVAL_BUILD_DIR") or SANITIZED,
                    reason="needs the build directory (KORVAL_BUILD_DIR, set by ctest) and a plain build")
def test_cmake_install_into_a_prefix(tmp_path):
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", os.environ["KORVAL_BUILD_DIR"], "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=300)
    site = sorted(prefix.glob("lib/python*/site-packages"))
    assert len(site) == 1 and (site[0] / "korval" / "__init__.py").is_file()
    out = python(PROBE.format(EXAMPLE), clean_env(PYTHONPATH=str(site[0])), cwd=tmp_path)
    assert out.returncode == 0, out.stderr
    path, total = out.stdout.split()
    assert Path(path).parent.parent == prefix and Path(path).name == "libkorval.so.1"


@pytest.mark.skipif(SANITIZED or not Path("/usr/bin/python3").exists(), reason="a plain build and Debian's Python")
def test_pip_install_into_a_virtual_environment(tmp_path):
    """The README's install: venv with the system's packages, pip without
    build isolation (offline), then run with KORVAL_LIBRARY."""
    probe = subprocess.run(["/usr/bin/python3", "-c", "import venv, setuptools, ensurepip"], capture_output=True)
    if probe.returncode != 0:
        pytest.skip("Debian's python3-venv or python3-setuptools is missing")
    env_dir = tmp_path / "env"
    source = tmp_path / "src"
    shutil.copytree(PACKAGE_DIR, source, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info"))
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(env_dir)], check=True,
                   timeout=300)
    install = subprocess.run([str(env_dir / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
                              str(source)], capture_output=True, text=True, timeout=300,
                             env=clean_env(PIP_DISABLE_PIP_VERSION_CHECK="1"))
    assert install.returncode == 0, install.stdout + install.stderr
    out = python("import korval; print(korval.run({!r}).points)".format(EXAMPLE),
                 clean_env(KORVAL_LIBRARY=os.environ["KORVAL_LIBRARY"]), cwd=tmp_path,
                 executable=str(env_dir / "bin" / "python"))
    assert out.returncode == 0, out.stderr
    assert "total_settlement=1.16" in out.stdout
    assert str(tmp_path / "env") in python("import korval; print(korval.__file__)", clean_env(), cwd=tmp_path,
                                           executable=str(env_dir / "bin" / "python")).stdout
