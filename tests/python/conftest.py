"""Shared fixtures of the Python package's tests.

ctest passes KORVAL_LIBRARY (libkorval), KORVAL_LEGACY_LIBRARY
(KORVAL2020_DLL) and KORVAL_SOURCE_DIR; run by hand, the defaults are the
source tree around this file and its build/ directory.
"""
import ctypes
import os
import sys
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("KORVAL_SOURCE_DIR", Path(__file__).resolve().parents[2]))
PACKAGE_DIR = SOURCE / "python"
EXAMPLES = sorted((SOURCE / "examples").glob("*.dat"))

# The package from the source tree, for this process and for the processes
# it starts (the Dask workers).
sys.path.insert(0, str(PACKAGE_DIR))
os.environ["PYTHONPATH"] = os.pathsep.join([str(PACKAGE_DIR)] + [p for p in [os.environ.get("PYTHONPATH")] if p])
os.environ.setdefault("KORVAL_LIBRARY", str(SOURCE / "build" / "libkorval.so"))

import korval  # noqa: E402

LEGACY_LIBRARY = os.environ.get("KORVAL_LEGACY_LIBRARY", str(SOURCE / "build" / "libKORVAL2020_DLL.so"))
SANITIZED = os.environ.get("KORVAL_SANITIZED") == "1"


@pytest.fixture(scope="session")
def examples():
    assert EXAMPLES, f"no examples in {SOURCE / 'examples'}"
    return EXAMPLES


@pytest.fixture(scope="session")
def legacy():
    """IKORVAL of KORVAL2020_DLL, through ctypes."""
    entry = ctypes.CDLL(LEGACY_LIBRARY).IKORVAL
    entry.argtypes = [ctypes.c_int32, ctypes.c_int32]
    entry.restype = ctypes.c_int32
    return entry


def needs_checks():
    return pytest.mark.skipif(
        not korval.checks_available(),
        reason="the loaded libkorval has no korval_run_check/korval_run_diagnostic yet (another branch adds them)")
