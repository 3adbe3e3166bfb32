"""korval: the foundation settlement engine in Python.

Runs the engine in process through its reentrant C API (libkorval, loaded
with ctypes): one run per call, outputs kept in memory, results as data,
many runs at the same time on threads.

>>> import korval
>>> r = korval.run("examples/square_footing.dat")
>>> r.status, [p.total_settlement for p in r.points]
(0, [1.1637..., 0.6905..., 0.4101...])

The library is found through KORVAL_LIBRARY, then beside the package or in
the prefix it is installed in, then on the system's search path.
"""
from ._batch import run_many
from ._capi import LibraryNotFoundError
from ._run import (ApiError, Area, Diagnostic, InputError, KorvalError, KorvalWarning, OutputError, PointResult,
                   PointSublayer, PressureWarning, Result, Sublayer, Units, check, checks_available, run)
from .problem import Circle, Curve, Layer, Point, Problem, Rectangle, TwoToOneArea, UnitSystem
from . import problem

__version__ = "1.3.0"


def library_path() -> str:
    """The path of the libkorval this package loaded (loading it if needed)."""
    from ._capi import library
    return library().path


def library_version() -> str:
    """The version of the loaded libkorval."""
    from ._capi import library
    return library().version


__all__ = ["run", "run_many", "check", "checks_available", "Result", "PointResult", "PointSublayer", "Sublayer", "Area",
           "PressureWarning", "Diagnostic", "Units", "KorvalError", "KorvalWarning", "InputError", "OutputError", "ApiError",
           "LibraryNotFoundError", "Problem", "UnitSystem", "Layer", "Curve", "Point", "Rectangle", "Circle",
           "TwoToOneArea", "library_path", "library_version", "problem"]
