"""The C API of libkorval seen through ctypes: finding and loading the
library, the structures of ``korval/api.h`` and the functions' prototypes.

ctypes.CDLL releases the GIL for the length of every foreign call, so runs
on different threads compute at the same time.
"""
from __future__ import annotations

import ctypes
import os
import sys
import sysconfig
import threading
from pathlib import Path
from typing import Any, List, Optional

# The names the library is known by, the versioned one first.
_FILE_NAMES = ("libkorval.so.1", "libkorval.so", "libkorval.dylib", "korval.dll")

c_int32 = ctypes.c_int32
c_float = ctypes.c_float
c_char_p = ctypes.c_char_p


class LibraryNotFoundError(OSError):
    """libkorval could not be found or loaded; the message names every place
    that was looked at."""


# ---------------------------------------------------------------- structures
# Field for field as in korval/api.h.

class InputErrorStruct(ctypes.Structure):
    _fields_ = [("file", c_char_p), ("line", c_int32), ("record", c_char_p),
                ("expected", c_char_p), ("found", c_char_p)]


class ProblemStruct(ctypes.Structure):
    _fields_ = [("title_line1", ctypes.c_char * 69), ("title_line2", ctypes.c_char * 69),
                ("unit_system", c_int32), ("layer_count", c_int32), ("curve_count", c_int32),
                ("point_count", c_int32), ("area_count", c_int32), ("two_to_one_area_count", c_int32),
                ("spread_level", c_int32), ("sublayer_count", c_int32),
                ("title_line1_line", c_int32), ("title_line2_line", c_int32), ("unit_system_line", c_int32),
                ("count_lines", c_int32 * 4), ("two_to_one_area_count_line", c_int32),
                ("spread_level_line", c_int32)]


class LayerStruct(ctypes.Structure):
    _fields_ = [("layer_number", c_int32), ("bottom_depth", c_float), ("unit_weight", c_float),
                ("unit_weight_as_written", c_float), ("curve", c_int32), ("thickness_factor", c_float),
                ("lines", c_int32 * 5)]


class CurveStruct(ctypes.Structure):
    _fields_ = [("label", c_int32), ("pair_count", c_int32), ("description", ctypes.c_char * 61),
                ("slope", c_float), ("label_line", c_int32), ("pair_count_line", c_int32),
                ("description_line", c_int32), ("slope_line", c_int32)]


class CurvePairStruct(ctypes.Structure):
    _fields_ = [("strain", c_float), ("pressure", c_float), ("strain_line", c_int32), ("pressure_line", c_int32)]


class PointStruct(ctypes.Structure):
    _fields_ = [("point_number", c_int32), ("x", c_float), ("y", c_float), ("start_layer", c_int32),
                ("first_sublayer", c_int32), ("total_settlement", c_float), ("lines", c_int32 * 4)]


class AreaStruct(ctypes.Structure):
    _fields_ = [("area_id", ctypes.c_char * 5), ("group", c_int32), ("shape_code", c_int32),
                ("center_x", c_float), ("center_y", c_float), ("length_x", c_float), ("length_y", c_float),
                ("slope", c_float), ("load", c_float), ("elevation", c_float), ("upper_depth", c_float),
                ("lower_depth", c_float), ("spread_level", c_int32), ("lines", c_int32 * 9)]


class SublayerStruct(ctypes.Structure):
    _fields_ = [("sublayer_number", c_int32), ("top_depth", c_float), ("center_depth", c_float),
                ("bottom_depth", c_float), ("thickness", c_float), ("layer", c_int32), ("curve", c_int32),
                ("unit_weight", c_float), ("thickness_factor", c_float), ("overburden_pressure", c_float),
                ("initial_strain", c_float)]


class PointSublayerStruct(ctypes.Structure):
    _fields_ = [("average_stress_increase", c_float), ("final_pressure", c_float), ("final_strain", c_float),
                ("settlement", c_float), ("range", c_int32)]


class WarningStruct(ctypes.Structure):
    _fields_ = [("point", c_int32), ("sublayer", c_int32), ("curve", c_int32), ("final_pressure", c_float),
                ("curve_pressure", c_float), ("range", c_int32)]


class DiagnosticStruct(ctypes.Structure):
    _fields_ = [("file", c_char_p), ("line", c_int32), ("severity", c_int32), ("code", c_char_p),
                ("text", c_char_p)]


CONSOLE_FN = ctypes.CFUNCTYPE(None, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t, ctypes.c_void_p)

_H = ctypes.c_void_p  # korval_run *

# name: (result type, argument types)
_PROTOTYPES = {
    "korval_version": (c_char_p, []),
    "korval_run_new": (_H, []),
    "korval_run_free": (None, [_H]),
    "korval_run_set_text": (ctypes.c_int, [_H, ctypes.c_int, c_char_p]),
    "korval_run_set_user_number": (ctypes.c_int, [_H, c_int32]),
    "korval_run_set_input_file": (ctypes.c_int, [_H, c_char_p]),
    "korval_run_set_input_text": (ctypes.c_int, [_H, c_char_p, c_char_p, ctypes.c_size_t]),
    "korval_run_set_output": (ctypes.c_int, [_H, ctypes.c_int, c_char_p, ctypes.c_int]),
    "korval_run_use_clock": (ctypes.c_int, [_H]),
    "korval_run_set_date": (ctypes.c_int, [_H] + [ctypes.c_int] * 6),
    "korval_run_set_console_fd": (ctypes.c_int, [_H, ctypes.c_int]),
    "korval_run_set_console_callback": (ctypes.c_int, [_H, CONSOLE_FN, ctypes.c_void_p]),
    "korval_run_execute": (ctypes.c_int, [_H]),
    "korval_run_read": (ctypes.c_int, [_H]),
    "korval_run_status": (ctypes.c_int, [_H]),
    "korval_run_output": (ctypes.POINTER(ctypes.c_char), [_H, ctypes.c_int, ctypes.POINTER(ctypes.c_size_t)]),
    "korval_run_error_text": (c_char_p, [_H]),
    "korval_run_input_error": (ctypes.c_int, [_H, ctypes.POINTER(InputErrorStruct)]),
    "korval_run_problem": (ctypes.c_int, [_H, ctypes.POINTER(ProblemStruct)]),
    "korval_run_layer": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(LayerStruct)]),
    "korval_run_curve": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(CurveStruct)]),
    "korval_run_curve_pair": (ctypes.c_int, [_H, ctypes.c_int, ctypes.c_int, ctypes.POINTER(CurvePairStruct)]),
    "korval_run_point": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(PointStruct)]),
    "korval_shape_of": (ctypes.c_int, [c_int32]),
    "korval_run_area": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(AreaStruct)]),
    "korval_run_sublayer": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(SublayerStruct)]),
    "korval_run_point_sublayer": (ctypes.c_int, [_H, ctypes.c_int, ctypes.c_int,
                                                 ctypes.POINTER(PointSublayerStruct)]),
    "korval_run_warning_count": (ctypes.c_int, [_H]),
    "korval_run_warning": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(WarningStruct)]),
}

# Functions a library may lack (a build older than the checks): looked up
# when first used, never at load time.
_OPTIONAL_PROTOTYPES = {
    "korval_run_check": (ctypes.c_int, [_H]),
    "korval_run_diagnostic": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(DiagnosticStruct)]),
    # Whole tables in one call (a library older than these is read record
    # by record).
    "korval_run_sublayers": (ctypes.c_int, [_H, ctypes.POINTER(SublayerStruct), ctypes.c_int]),
    "korval_run_point_sublayers": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(PointSublayerStruct),
                                                  ctypes.c_int]),
    "korval_run_all_point_sublayers": (ctypes.c_int, [_H, ctypes.POINTER(PointSublayerStruct), ctypes.c_int]),
}


class Library:
    """A loaded libkorval with its prototypes declared."""

    def __init__(self, path: str, handle: ctypes.CDLL) -> None:
        self.path = path
        self.handle = handle
        for name, (restype, argtypes) in _PROTOTYPES.items():
            function = getattr(handle, name)
            function.restype = restype
            function.argtypes = argtypes
            setattr(self, name, function)
        self.version: str = handle.korval_version().decode("ascii")
        self._optional: dict = {}

    def optional(self, name: str) -> Optional[Any]:
        """The function ``name`` of the optional set, or None when this
        library does not export it."""
        if name in self._optional:
            return self._optional[name]
        try:
            function = getattr(self.handle, name)
        except AttributeError:
            function = None
        else:
            restype, argtypes = _OPTIONAL_PROTOTYPES[name]
            function.restype = restype
            function.argtypes = argtypes
        self._optional[name] = function
        return function


def _multiarch_dirs(lib: Path) -> List[Path]:
    arch = sysconfig.get_config_var("MULTIARCH")
    dirs = [lib / arch] if arch else []
    if lib.is_dir():
        dirs += sorted(p for p in lib.glob("*-linux-gnu*") if p.is_dir() and p not in dirs)
    return dirs


def candidate_directories() -> List[Path]:
    """The directories searched for the library after KORVAL_LIBRARY, in order:
    the package's own directory, then the ``lib`` directories of the prefix
    the package is installed in (``PREFIX/lib/pythonX.Y/site-packages/korval``
    gives ``PREFIX``) and of the running interpreter's prefix (a virtual
    environment's root)."""
    package = Path(__file__).resolve().parent
    prefixes = []
    # PREFIX/lib/pythonX.Y/site-packages/korval or PREFIX/lib/python3/dist-packages/korval
    if len(package.parents) > 3 and package.parents[1].name.startswith("python"):
        prefixes.append(package.parents[3])
    prefixes.append(Path(sys.prefix))
    dirs = [package]
    for prefix in prefixes:
        for lib in (prefix / "lib", prefix / "lib64"):
            for d in [lib] + _multiarch_dirs(lib):
                if d not in dirs:
                    dirs.append(d)
    return dirs


def _load(path: str) -> Library:
    return Library(path, ctypes.CDLL(path))


def _load_from(directory, names, looked):
    """The first of names in directory that loads; every path tried is added
    to looked, with why a present one did not load. None when none did."""
    for name in names:
        path = directory / name
        looked.append(str(path))
        if path.is_file():
            try:
                return _load(str(path))
            except OSError as error:
                looked[-1] += f" (present but not loadable: {error})"
    return None


def find_library() -> Library:
    """Loads libkorval: from the environment variable KORVAL_LIBRARY when it
    is set, otherwise from beside the package or the prefix it is installed
    in, otherwise through the system's search path. Raises
    LibraryNotFoundError naming every place looked at."""
    looked: List[str] = []
    explicit = os.environ.get("KORVAL_LIBRARY")
    if explicit:
        try:
            return _load(explicit)
        except OSError as error:
            raise LibraryNotFoundError(
                f"KORVAL_LIBRARY names {explicit!r}, which could not be loaded: {error}") from None
    for directory in candidate_directories():
        found = _load_from(directory, _FILE_NAMES, looked)
        if found is not None:
            return found
    for name in _FILE_NAMES[:2]:
        looked.append(f"{name} on the system's library search path")
        try:
            return _load(name)
        except OSError:
            pass
    # cmake --install's default prefix, which the loader searches only once
    # ldconfig has run.
    local = Path("/usr/local/lib")
    for directory in [local, Path("/usr/local/lib64")] + _multiarch_dirs(local):
        found = _load_from(directory, _FILE_NAMES[:2], looked)
        if found is not None:
            return found
    raise LibraryNotFoundError(
        "libkorval was not found. Set KORVAL_LIBRARY to the library's path "
        "(e.g. build/libkorval.so), or install it beside the package. Looked at:\n  "
        + "\n  ".join(looked))


_library: Optional[Library] = None
_library_lock = threading.Lock()


def library() -> Library:
    """The loaded library, loaded on first use."""
    global _library
    if _library is None:
        with _library_lock:
            if _library is None:
                _library = find_library()
    return _library


# ------------------------------------------------------- words and numbers
# The library's own words for its statuses and errors, and its capacities
# (since 1.3): the package holds no copy of them.

_WORDS_PROTOTYPES = {
    "korval_status_text": (c_char_p, [ctypes.c_int]),
    "korval_error_text": (c_char_p, [ctypes.c_int]),
    "korval_capacity": (ctypes.c_int, [ctypes.c_int]),
    "korval_unit_name": (c_char_p, [ctypes.c_int, ctypes.c_int]),
}


def _words_function(lib: Library, name: str) -> Optional[Any]:
    """The function ``name`` of the library, or None from a library older
    than 1.3."""
    try:
        function = getattr(lib.handle, name)
    except AttributeError:
        return None
    function.restype, function.argtypes = _WORDS_PROTOTYPES[name]
    return function

# The kinds of korval_capacity, in the order of enum korval_capacity_kind.
CAPACITY_KINDS = ("layers", "curves", "pairs_per_curve", "points", "areas", "sublayers")


# The kinds of korval_unit_name, in the order of enum korval_unit_kind.
UNIT_KINDS = ("length", "pressure", "settlement", "force", "unit_weight", "area")


def unit_names(system: int, lib: Optional[Library] = None) -> Optional[dict]:
    """The library's names of the units of a unit system by kind
    (``{"pressure": "kPa", ...}``); None from a library older than 1.3."""
    function = _words_function(lib or library(), "korval_unit_name")
    if function is None:
        return None
    return {kind: function(system, which).decode("utf-8") for which, kind in enumerate(UNIT_KINDS)}


def status_text(status: int, lib: Optional[Library] = None) -> Optional[str]:
    """The library's words for a status; None from a library older than 1.3."""
    function = _words_function(lib or library(), "korval_status_text")
    return None if function is None else function(status).decode("utf-8")


def error_text(error: int, lib: Optional[Library] = None) -> Optional[str]:
    """The library's words for a (negative) korval_error; None from a library
    older than 1.3."""
    function = _words_function(lib or library(), "korval_error_text")
    return None if function is None else function(error).decode("utf-8")


def capacities(lib: Optional[Library] = None) -> Optional[dict]:
    """The capacities of a problem by kind (``{"points": 150, ...}``); None
    from a library older than 1.3."""
    lib = lib or library()
    known = _capacities.get(id(lib))
    if known is None:
        function = _words_function(lib, "korval_capacity")
        if function is None:
            return None
        known = _capacities[id(lib)] = {kind: int(function(which)) for which, kind in enumerate(CAPACITY_KINDS)}
    return dict(known)


# The capacities asked for so far, by library (a library's never change).
_capacities: dict = {}
