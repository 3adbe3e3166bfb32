"""One run of the engine: its description, its outputs and its results as
data, the exceptions of the statuses that produce no analysis, and the
checks."""
from __future__ import annotations

import ctypes
import datetime as _dt
import os
import struct
import threading
import warnings
from dataclasses import dataclass, field
from pathlib import Path
from typing import TYPE_CHECKING, Any, Dict, List, Optional, Sequence, Tuple, Union

from . import _capi

if TYPE_CHECKING:  # pragma: no cover
    from .problem import Problem

PathLike = Union[str, "os.PathLike[str]"]

# Texts cross the boundary as bytes: UTF-8, and bytes that are not UTF-8 kept
# as they are (surrogate escapes), so that a text written back with the same
# error handler gives the engine's bytes exactly.
ENCODING = "utf-8"
ERRORS = "surrogateescape"

REPORT, PLOT, TRACE = 0, 1, 2
_EXTENSIONS = (".rpt", ".plt", ".trc")


def _text(raw: Optional[bytes]) -> str:
    return "" if raw is None else raw.decode(ENCODING, ERRORS)


def _bytes(text: str) -> bytes:
    return text.encode(ENCODING, ERRORS)


# ---------------------------------------------------------------- exceptions

class KorvalError(Exception):
    """Base class of the package's errors."""


class ApiError(KorvalError, RuntimeError):
    """The library refused a call (a negative korval_error code): a name
    longer than 255 characters or holding a control character, a date out of
    range, memory exhausted."""

    def __init__(self, function: str, code: int, detail: str = "") -> None:
        self.function = function
        self.code = code
        meaning = _capi.error_text(code) or "an unknown error"
        super().__init__(f"{function} returned {code} ({meaning}){': ' + detail if detail else ''}")


class InputError(KorvalError, ValueError):
    """The input data file is missing, unreadable, ends early, holds a value
    that does not read as the number expected, or goes beyond the engine's
    capacities (status 14).

    Attributes
    ----------
    file : str
        The input's name, as the run knows it.
    line : int
        The line of the input data file (0: the end of the file was met).
    record : str
        The record being read, e.g. ``"layer 3"``.
    expected : str
        What the reader expected, e.g. ``"a real number (bottom depth)"``.
    found : str
        What it found, e.g. ``"'1.2.3'"`` or ``"the end of the file"``.
    result : Result or None
        The run's result (its report ends with the message), when it ran.
    """

    def __init__(self, message: str, file: str = "", line: int = 0, record: str = "", expected: str = "",
                 found: str = "", result: Optional["Result"] = None) -> None:
        super().__init__(message)
        self.file = file
        self.line = line
        self.record = record
        self.expected = expected
        self.found = found
        self.result = result


class KorvalWarning(UserWarning):
    """What a run found questionable in its input or its results: the
    checks' warnings and errors, and final pressures outside their curves'
    tabulated range. korval.run issues one per run that has any (through
    the warnings module, at the input's file and line), or raises it with
    strict=True.

    Attributes
    ----------
    findings : list of str
        One line per finding, each starting with the input's name and line.
    result : Result or None
        The run's result, when raised by a strict run.
    """

    def __init__(self, message: str, findings: Sequence[str] = (), result: Optional["Result"] = None) -> None:
        super().__init__(message)
        self.findings = list(findings)
        self.result = result


class OutputError(KorvalError, OSError):
    """A report, plot or trace file could not be created or written, or the
    set of files is unsafe (status 15). The message names the file."""

    def __init__(self, message: str, result: Optional["Result"] = None) -> None:
        super().__init__(message)
        self.result = result

    def __str__(self) -> str:
        return str(self.args[0]) if self.args else ""


# ------------------------------------------------------------------- records

@dataclass(frozen=True)
class Units:
    """The units of a run's numbers, from its unit system (1 U.S., 2 S.I.;
    any other code computes as U.S.), named as the library names them for
    every host (JSON, CSV, pictures, messages): ft or m, ksf or kPa, in or
    mm, kip or kN, lb/ft3 or kN/m3, ft2 or m2."""

    system: int
    length: str
    pressure: str
    settlement: str
    unit_weight: str  #: a layer's unit weight as the input gives it
    force: str  #: a 2:1 area's total load
    area: str = ""

    @staticmethod
    def of(system: int) -> "Units":
        lib = _capi.library()
        key = (id(lib), system)
        known = _UNITS.get(key)
        if known is None:
            names = _capi.unit_names(system, lib)
            if names is None:
                raise _capi.LibraryNotFoundError("the korval library is older than 1.3: it does not name its units")
            known = _UNITS[key] = Units(system, names["length"], names["pressure"], names["settlement"],
                                        names["unit_weight"], names["force"], names["area"])
        return known


# The units asked for so far, by library and unit system.
_UNITS: Dict[Tuple[int, int], Units] = {}


@dataclass(frozen=True)
class PointSublayer:
    """The result of one sublayer under one settlement point (0.0 above the
    point's first sublayer)."""

    sublayer: int
    average_stress_increase: float
    final_pressure: float
    final_strain: float  #: a fraction; a slope curve: the strain change
    settlement: float
    range: str  #: "inside", "above" or "below" the tabulated curve's range


@dataclass(frozen=True)
class PointResult:
    """A settlement point as read, with its results after a normal run."""

    number: int
    x: float
    y: float
    start_layer: int
    first_sublayer: int
    total_settlement: Optional[float]  #: inches or millimetres; None when not computed
    #: The sublayer results as the library gave them (korval_point_sublayer
    #: records, packed); read them through .sublayers or Result.columns.
    raw_sublayers: bytes = field(default=b"", repr=False)

    @property
    def sublayers(self) -> Tuple[PointSublayer, ...]:
        """One PointSublayer per sublayer of the profile after a normal run;
        empty otherwise. Built on first use: a batch of thousands of runs
        does not pay for the rows it never reads."""
        return tuple(PointSublayer(k, a, p, s, t, _RANGES.get(r, str(r)))
                     for k, (a, p, s, t, r) in enumerate(_POINT_SUBLAYER.iter_unpack(self.raw_sublayers), 1))


@dataclass(frozen=True)
class Sublayer:
    """A sublayer of the profile (0.5 length unit thick)."""

    number: int
    top_depth: float
    center_depth: float
    bottom_depth: float
    thickness: float
    layer: int
    curve: int
    unit_weight: float  #: lb/ft3 or kN/m3, as the input gives its layer's
    thickness_factor: float
    overburden_pressure: float
    initial_strain: float  #: a fraction


@dataclass(frozen=True)
class Area:
    """A loaded area as read: first group (rectangles and circles) then
    second group (2:1 areas)."""

    number: int  #: position, 1-based, over both groups
    id: str
    group: int
    shape: str  #: "rectangle", "circle" or "2:1"
    shape_code: int
    center_x: float
    center_y: float
    length_x: float  #: a circle's diameter
    length_y: float
    slope: float
    load: float  #: first group: a pressure; second group: a total force
    elevation: float
    upper_depth: float
    lower_depth: float
    spread_level: int


@dataclass(frozen=True)
class PressureWarning:
    """A final pressure outside its tabulated curve's range."""

    point: int
    sublayer: int
    curve: int
    final_pressure: float
    curve_pressure: float  #: the end of the range that was passed
    side: str  #: "above" or "below"


@dataclass(frozen=True)
class Diagnostic:
    """A finding of the checks about one value of the input."""

    file: str
    line: int  #: 0: the end of the file
    severity: str  #: "note", "warning" or "error"
    code: str
    text: str

    def __str__(self) -> str:
        return f"{self.file}:{self.line}: {self.severity}: {self.text}"


_RANGES = {0: "inside", 1: "above", 2: "below"}
_POINT_SUBLAYER = struct.Struct("=ffffi")  # the layout of korval_point_sublayer
_SUBLAYER = struct.Struct("=iffffiiffff")  # the layout of korval_sublayer

# The columns of the two tables, with their type codes (every field is 4
# bytes: a float "f" or a 32-bit integer "i").
_SUBLAYER_COLUMNS = (("sublayer", "i"), ("top_depth", "f"), ("center_depth", "f"), ("bottom_depth", "f"),
                     ("thickness", "f"), ("layer", "i"), ("curve", "i"), ("unit_weight", "f"),
                     ("thickness_factor", "f"), ("overburden_pressure", "f"), ("initial_strain", "f"))
# The position of each field of a sublayer record, in 4-byte words.
_SUBLAYER_FIELD = {name: k for k, (name, _) in enumerate(_SUBLAYER_COLUMNS)}
_SETTLEMENT_COLUMNS = (("average_stress_increase", "f"), ("final_pressure", "f"), ("final_strain", "f"),
                       ("settlement", "f"), ("range", "i"))


def _numpy() -> Any:
    try:
        import numpy
    except ImportError:
        return None
    return numpy


def _columns(raw: bytes, layout: Tuple[Tuple[str, str], ...]) -> Dict[str, Any]:
    """The packed records in raw as one array per field: NumPy arrays when
    NumPy is installed, array.array otherwise (floats widened to doubles,
    exactly)."""
    np = _numpy()
    if np is not None:
        records = np.frombuffer(raw, dtype=np.dtype([(name, "=" + code + "4") for name, code in layout]))
        return {name: np.array(records[name], dtype=np.float64 if code == "f" else np.int32)
                for name, code in layout}
    import array
    width = len(layout)
    floats, integers = memoryview(raw).cast("f"), memoryview(raw).cast("i")
    return {name: array.array("d" if code == "f" else "i", (floats if code == "f" else integers)[k::width])
            for k, (name, code) in enumerate(layout)}
_SEVERITIES = {0: "note", 1: "warning", 2: "error"}
_SHAPES = {1: "rectangle", 2: "circle", 3: "2:1"}


@dataclass
class Result:
    """What one run gave.

    Attributes
    ----------
    status : int
        0 (normal end), 11 (a curve of more than 48 pairs), 12 (loaded-area
        errors) or 13 (a curve pressure of 0.0). Statuses 14 and 15 raise
        InputError and OutputError instead.
    report, plot, trace : str or None
        The three outputs exactly as the files would hold them (CR LF line
        ends; ``""`` when the run wrote nothing to it), or None for an output
        written to a file.
    points, sublayers, areas : list
        The settlement points (with their totals and sublayer results after a
        normal end), the profile's sublayers and the loaded areas.
    warnings : list of PressureWarning
        The pressure-range warnings, in the report's order.
    diagnostics : list of Diagnostic or None
        The checks' findings on the input; None when the loaded library has
        no checks.
    console : list of str
        The engine's console lines of this run (the input echo), without
        line ends.
    units : Units
        The units of the numbers above.
    """

    status: int
    input_name: str
    report: Optional[str] = None
    plot: Optional[str] = None
    trace: Optional[str] = None
    title: Tuple[str, str] = ("", "")
    unit_system: int = 1
    warnings: List[PressureWarning] = field(default_factory=list)
    diagnostics: Optional[List[Diagnostic]] = None
    console: List[str] = field(default_factory=list)
    error_text: str = ""
    # What the pictures are drawn from: the input as it was run (korval._pictures).
    _source: Any = field(default=None, repr=False, compare=False)
    #: The sublayer table as the library gave it (korval_sublayer records,
    #: packed, unit weights as the input gives them); read it through
    #: .sublayers or .columns("sublayers").
    raw_sublayers: bytes = field(default=b"", repr=False)
    # The point and area records as the library gave them at the end of the
    # run (_PointRecords, _AreaRecords): .points and .areas are built from
    # them on first use.
    _point_records: Any = field(default=None, repr=False, compare=False)
    _area_records: Any = field(default=None, repr=False, compare=False)

    @property
    def points(self) -> List[PointResult]:
        """The settlement points as read, with their totals and sublayer
        results after a normal end; built on first use (a batch of thousands
        of runs does not pay for objects it never reads)."""
        built = self.__dict__.get("_points")
        if built is None:
            # Two threads may both build them: the same values either way.
            built = self.__dict__["_points"] = _point_objects(self._point_records)
        return built

    @points.setter
    def points(self, value: Sequence[PointResult]) -> None:
        self.__dict__["_points"] = list(value)

    @property
    def areas(self) -> List[Area]:
        """The loaded areas as read, both groups in input order; built on
        first use."""
        built = self.__dict__.get("_areas")
        if built is None:
            built = self.__dict__["_areas"] = _area_objects(self._area_records)
        return built

    @areas.setter
    def areas(self, value: Sequence[Area]) -> None:
        self.__dict__["_areas"] = list(value)

    @property
    def sublayers(self) -> List[Sublayer]:
        """The profile's sublayers, one Sublayer each; built on first use (a
        batch of thousands of runs does not pay for rows it never reads)."""
        built = self.__dict__.get("_sublayer_objects")
        if built is None:
            built = [Sublayer(*row) for row in _SUBLAYER.iter_unpack(self.raw_sublayers)]
            self.__dict__["_sublayer_objects"] = built
        return built

    def columns(self, table: str) -> Dict[str, Any]:
        """A table of results as one compact array per column (NumPy arrays
        when NumPy is installed, array.array otherwise), without an object
        per value.

        Parameters
        ----------
        table : str
            ``"sublayers"``: one row per sublayer of the profile.
            ``"settlements"``: one row per point and sublayer, point after
            point, with ``point`` (its position) and ``sublayer`` columns;
            ``range`` is 0 inside the curve's range, 1 above, 2 below.
        """
        if table == "sublayers":
            return _columns(self.raw_sublayers, _SUBLAYER_COLUMNS)
        if table != "settlements":
            raise ValueError(f"table must be 'sublayers' or 'settlements', not {table!r}")
        records = self._point_records
        if "_points" in self.__dict__ or records is None:
            raw = b"".join(p.raw_sublayers for p in self.points)
            counts = [len(p.raw_sublayers) // _POINT_SUBLAYER.size for p in self.points]
        else:  # straight from the table the library gave, without the point objects
            raw = records.table
            per_point = records.row // _POINT_SUBLAYER.size
            counts = [per_point] * (len(raw) // records.row if records.row else 0)
        out = _columns(raw, _SETTLEMENT_COLUMNS)
        np = _numpy()
        if np is not None:
            sizes = np.array(counts, dtype=np.int64)
            starts = np.repeat(np.cumsum(sizes) - sizes, sizes)  # each row's point's first row
            extra = {"point": np.repeat(np.arange(1, len(counts) + 1, dtype=np.int32), sizes),
                     "sublayer": (np.arange(int(sizes.sum()), dtype=np.int64) - starts + 1).astype(np.int32)}
        else:
            import array
            extra = {"point": array.array("i", [i for i, n in enumerate(counts, 1) for _ in range(n)]),
                     "sublayer": array.array("i", [k for n in counts for k in range(1, n + 1)])}
        return {**extra, **out}

    @property
    def ok(self) -> bool:
        """True for a normal end (status 0)."""
        return self.status == 0

    @property
    def status_text(self) -> str:
        """The status in words."""
        return _capi.status_text(self.status) or "unknown status"

    @property
    def units(self) -> Units:
        return Units.of(self.unit_system)

    # ---- pictures and the calculation report, drawn by libkorval (korval._pictures)

    def plan_svg(self, *, title: Optional[Sequence[str]] = None, input_name: Optional[str] = None,
                 date: Union[None, str, _dt.datetime] = None) -> str:
        """The plan view as SVG text, the bytes ``korval run`` draws for the
        same input, name and date. ``title``: title lines instead of the
        problem's; ``input_name``: the footer's name (default: the input's);
        ``date``: the footer's date (default: as korval run dates it).
        Raises ValueError for a run that did not end normally."""
        from . import _pictures
        return _pictures.draw_result(self, _pictures.PLAN_VIEW, title, input_name, date)[0]

    def profiles_svg(self, *, page: int = 1, title: Optional[Sequence[str]] = None,
                     input_name: Optional[str] = None, date: Union[None, str, _dt.datetime] = None) -> str:
        """A page of the depth profiles as SVG text, the bytes ``korval run``
        writes to INPUT.profiles.svg (page 1) and INPUT.profiles-K.svg (page
        K): six points a page, in the input's order (``profile_pages`` gives
        them all). Other options as plan_svg. Raises ValueError for a page
        the profiles do not have."""
        from . import _pictures
        return _pictures.draw_result(self, _pictures.DEPTH_PROFILES, title, input_name, date, page=page)[1][0]

    def profile_pages(self, *, title: Optional[Sequence[str]] = None, input_name: Optional[str] = None,
                      date: Union[None, str, _dt.datetime] = None) -> List[str]:
        """Every page of the depth profiles as SVG text, page 1 first
        (options as plan_svg)."""
        from . import _pictures
        return _pictures.draw_result(self, _pictures.DEPTH_PROFILES, title, input_name, date, page=None)[1]

    def to_html(self, *, title: Optional[Sequence[str]] = None, input_name: Optional[str] = None,
                date: Union[None, str, _dt.datetime] = None) -> str:
        """The calculation report as one self-contained HTML page (no script,
        nothing from elsewhere; prints on A4 and Letter): the heading, the
        results, the warnings, the checks' findings, the input as read and
        both pictures. Options as plan_svg."""
        from . import _pictures
        return _pictures.report_html(self, title, input_name, date)

    def _repr_svg_(self) -> Optional[str]:
        """A notebook shows a Result by its plan view (none before a normal end)."""
        if self.status != 0 or self._source is None:
            return None
        return self.plan_svg()

    def to_frames(self) -> Dict[str, Any]:
        """The results as pandas DataFrames (pandas must be installed).

        Returns
        -------
        dict of str to pandas.DataFrame
            ``"points"`` (one row per point), ``"sublayers"`` (one per
            sublayer), ``"settlements"`` (one per point and sublayer),
            ``"areas"`` and ``"warnings"``. Each frame's ``attrs["units"]``
            maps its columns to their units (``"fraction"`` for strains).
        """
        from ._frames import frames
        return frames(self)


# ------------------------------------------------------------------- the run

class _Spare:
    """A thread's handle between its runs, freed with the thread."""

    def __init__(self, lib: Any, handle: int) -> None:
        self.lib, self.handle = lib, handle

    def __del__(self) -> None:
        if self.handle:
            self.lib.korval_run_free(self.handle)


# A handle holds the capacities' arrays (megabytes): allocating and clearing
# them costs about as much as a typical problem's whole analysis, and
# threads allocating at once queue for the memory manager. So each thread
# keeps one handle for its next run; every run describes everything it
# uses again (input, texts, outputs, date, console), and an execute starts
# from nothing.
_spares = threading.local()


class _Run:
    """A handle of the C API for one block: the thread's spare one or a new
    one; kept as the spare when the block ends, freed when it ends with an
    error that is not the run's own."""

    def __init__(self) -> None:
        self.lib = _capi.library()
        spare = getattr(_spares, "spare", None)
        if spare is not None and spare.lib is self.lib:
            _spares.spare = None
            self.handle, spare.handle = spare.handle, None
        else:
            self.handle = self.lib.korval_run_new()
        if not self.handle:
            raise MemoryError("korval_run_new: out of memory")

    def __enter__(self) -> "_Run":
        return self

    def __exit__(self, kind: Any, *exc: Any) -> None:
        handle, self.handle = self.handle, None
        if (kind is None or issubclass(kind, KorvalError)) and getattr(_spares, "spare", None) is None:
            # Nothing of this block may reach the next one: the console
            # callback dies with the block.
            self.lib.korval_run_set_console_fd(handle, -1)
            _spares.spare = _Spare(self.lib, handle)
        else:
            self.lib.korval_run_free(handle)

    def call(self, name: str, *args: Any, detail: str = "") -> int:
        code = getattr(self.lib, name)(self.handle, *args)
        if code < 0:
            raise ApiError(name, code, detail)
        return code


def _describe_input(run: _Run, input: Union[PathLike, "Problem"], name: Optional[str]) -> str:
    """Sets the input of the run; returns the input's name."""
    from .problem import Problem
    if isinstance(input, Problem):
        shown = name if name is not None else "input.dat"
        data = _bytes(input.to_text())
        run.call("korval_run_set_input_text", _bytes(shown), data, len(data),
                 detail=f"input name {shown!r} (at most 255 characters, no control characters)")
        return shown
    if isinstance(input, (str, os.PathLike)):
        path = os.fspath(input)
        if name is not None:
            raise TypeError("name= is for a Problem; a file is known by its own name")
        run.call("korval_run_set_input_file", os.fsencode(path),
                 detail=f"input file {path!r} (at most 255 characters, no control characters)")
        return path
    raise TypeError(f"input must be a path or a korval.Problem, not {type(input).__name__}")


def _read_problem(run: _Run) -> Tuple[_capi.ProblemStruct, bool]:
    p = _capi.ProblemStruct()
    ok = run.lib.korval_run_problem(run.handle, ctypes.byref(p)) == 0
    return p, ok


def _point_table(run: _Run, points: int, sublayers: int) -> bytes:
    """Every point's sublayer results, packed, point after point."""
    lib, h = run.lib, run.handle
    size = ctypes.sizeof(_capi.PointSublayerStruct)
    assert size == _POINT_SUBLAYER.size
    if points <= 0 or sublayers <= 0:
        return b""
    count = points * sublayers
    whole = lib.optional("korval_run_all_point_sublayers")
    if whole is not None:
        # A plain buffer: a ctypes array of structures is slower to make.
        buffer = ctypes.create_string_buffer(count * size)
        n = whole(h, ctypes.cast(buffer, ctypes.POINTER(_capi.PointSublayerStruct)), count)
        if n < 0:
            raise ApiError("korval_run_all_point_sublayers", n)
        return buffer.raw if n >= count else buffer.raw[:n * size]
    rows = (_capi.PointSublayerStruct * count)()
    get_row = lib.korval_run_point_sublayer  # a library without the tables
    for i in range(points):
        for k in range(sublayers):
            if get_row(h, i + 1, k + 1, ctypes.byref(rows[i * sublayers + k])) != 0:
                return ctypes.string_at(rows, (i * sublayers + k) * size)
    return ctypes.string_at(rows, len(rows) * size)


def capacity(kind: str, lib: Any = None) -> int:
    """The most records of a kind ("points", "layers", "pairs_per_curve",
    ...) a problem holds, as the library says."""
    known = _capi.capacities(lib)
    if known is None:
        raise _capi.LibraryNotFoundError("the korval library is older than 1.3: it does not give its capacities")
    return known[kind]


@dataclass(frozen=True)
class _PointRecords:
    """The points' records (korval_point) and every point's sublayer results
    (korval_point_sublayer, packed, row bytes a point), as the run left
    them."""

    records: bytes  # PointStruct records, packed
    computed: bool
    table: bytes
    row: int


def _point_records(run: _Run, count: int, computed: bool, sublayer_count: int) -> _PointRecords:
    lib, h = run.lib, run.handle
    count = max(min(count, capacity("points", lib)), 0)
    table = _point_table(run, count, sublayer_count) if computed else b""
    rows = (_capi.PointStruct * count)()
    get = lib.korval_run_point
    n = 0
    while n < count and get(h, n + 1, ctypes.byref(rows[n])) == 0:
        n += 1
    return _PointRecords(ctypes.string_at(rows, n * ctypes.sizeof(_capi.PointStruct)), computed, table,
                         sublayer_count * _POINT_SUBLAYER.size)


def _records_of(struct: Any, raw: bytes) -> Any:
    """Packed records as a ctypes array of struct."""
    return (struct * (len(raw) // ctypes.sizeof(struct))).from_buffer_copy(raw)


def _point_objects(records: Optional[_PointRecords]) -> List[PointResult]:
    points: List[PointResult] = []
    if records is None:
        return points
    row, table = records.row, records.table
    rows = _records_of(_capi.PointStruct, records.records)
    for i, s in enumerate(rows):
        if s.lines[0] == 0:  # not read: the run ended before the points
            break
        points.append(PointResult(s.point_number, s.x, s.y, s.start_layer, s.first_sublayer,
                                  s.total_settlement if records.computed else None, table[i * row:(i + 1) * row]))
    return points


def _sublayer_table(run: _Run, count: int) -> bytes:
    """The sublayers, packed, each with the unit weight its layer's line
    gives (the engine keeps S.I. weights as mass densities)."""
    lib, h = run.lib, run.handle
    if count <= 0:
        return b""
    rows = (_capi.SublayerStruct * count)()
    whole = lib.optional("korval_run_sublayers")
    if whole is not None:
        n = max(min(whole(h, rows, count), count), 0)
    else:
        n = 0
        while n < count and lib.korval_run_sublayer(h, n + 1, ctypes.byref(rows[n])) == 0:
            n += 1
    # Each sublayer's unit weight from its layer's line, through flat views
    # of the records (every field is 4 bytes): no object per sublayer.
    width = _SUBLAYER.size // 4
    layer_at, weight_at = _SUBLAYER_FIELD["layer"], _SUBLAYER_FIELD["unit_weight"]
    flat = memoryview(rows).cast("B")
    integers, reals = flat.cast("i"), flat.cast("f")
    written: Dict[int, float] = {}
    layer = _capi.LayerStruct()
    for k in range(0, n * width, width):
        number = integers[k + layer_at]
        weight = written.get(number)
        if weight is None:
            found = lib.korval_run_layer(h, number, ctypes.byref(layer)) == 0
            weight = written[number] = layer.unit_weight_as_written if found else reals[k + weight_at]
        reals[k + weight_at] = weight
    del integers, reals, flat
    return ctypes.string_at(rows, n * ctypes.sizeof(_capi.SublayerStruct))


@dataclass(frozen=True)
class _AreaRecords:
    """The areas' records (korval_area) as the run left them."""

    records: bytes  # AreaStruct records, packed


def _area_records(run: _Run, count: int) -> _AreaRecords:
    count = max(count, 0)
    rows = (_capi.AreaStruct * count)()
    get, h = run.lib.korval_run_area, run.handle
    n = 0
    while n < count and get(h, n + 1, ctypes.byref(rows[n])) == 0:
        n += 1
    return _AreaRecords(ctypes.string_at(rows, n * ctypes.sizeof(_capi.AreaStruct)))


def _area_objects(records: Optional[_AreaRecords]) -> List[Area]:
    out: List[Area] = []
    if records is None:
        return out
    shape_of = _capi.library().korval_shape_of
    for i, a in enumerate(_records_of(_capi.AreaStruct, records.records), 1):
        if a.lines[0] == 0 and a.lines[1] == 0:  # not read: the run ended before it
            break
        shape = _SHAPES[shape_of(a.shape_code)]
        out.append(Area(i, _text(a.area_id).rstrip(" "), a.group, shape, a.shape_code, a.center_x, a.center_y, a.length_x,
                        a.length_y, a.slope, a.load, a.elevation, a.upper_depth, a.lower_depth, a.spread_level))
    return out


def _warnings(run: _Run) -> List[PressureWarning]:
    out: List[PressureWarning] = []
    w = _capi.WarningStruct()
    for i in range(1, run.lib.korval_run_warning_count(run.handle) + 1):
        if run.lib.korval_run_warning(run.handle, i, ctypes.byref(w)) == 0:
            out.append(PressureWarning(w.point, w.sublayer, w.curve, w.final_pressure, w.curve_pressure,
                                       _RANGES.get(w.range, str(w.range))))
    return out


def _diagnostics(run: _Run) -> Optional[List[Diagnostic]]:
    check = run.lib.optional("korval_run_check")
    get = run.lib.optional("korval_run_diagnostic")
    if check is None or get is None:
        return None
    count = check(run.handle)
    if count < 0:
        raise ApiError("korval_run_check", count)
    out: List[Diagnostic] = []
    d = _capi.DiagnosticStruct()
    for i in range(1, count + 1):
        code = get(run.handle, i, ctypes.byref(d))
        if code < 0:
            raise ApiError("korval_run_diagnostic", code)
        out.append(Diagnostic(_text(d.file), d.line, _SEVERITIES.get(d.severity, str(d.severity)), _text(d.code),
                              _text(d.text)))
    return out


def _input_error(run: _Run, message: str, result: Optional[Result], input_name: str) -> InputError:
    e = _capi.InputErrorStruct()
    if run.lib.korval_run_input_error(run.handle, ctypes.byref(e)) == 0:
        return InputError(message, _text(e.file), e.line, _text(e.record), _text(e.expected), _text(e.found), result)
    # The file itself could not be opened: no line, no record.
    return InputError(message, input_name, 0, "input data file", "a readable file", "", result)


def _findings(run: _Run, result: Result) -> Tuple[List[str], int]:
    """The lines of what a run found questionable and the input line of the
    first of them (0 when none has a line)."""
    lines: List[str] = []
    first = 0
    for d in result.diagnostics or ():
        if d.severity in ("warning", "error"):
            lines.append(str(d))
            first = first or d.line
    u = result.units
    curve = _capi.CurveStruct()
    for w in result.warnings:
        line = curve.label_line if run.lib.korval_run_curve(run.handle, w.curve, ctypes.byref(curve)) == 0 else 0
        first = first or line
        end = "largest" if w.side == "above" else "smallest"
        lines.append(f"{result.input_name}:{line}: warning: point {w.point}, sublayer {w.sublayer}: the final "
                     f"pressure {w.final_pressure:.6g} {u.pressure} is {w.side} curve {w.curve}'s range (its {end} "
                     f"pressure is {w.curve_pressure:.6g} {u.pressure}); the strain there is extrapolated")
    return lines, first


def _speak_up(run: _Run, result: Result, strict: bool) -> None:
    lines, line = _findings(run, result)
    if not lines:
        return
    what = "finding" if len(lines) == 1 else "findings"
    message = f"{result.input_name}: {len(lines)} {what} (status {result.status}):\n  " + "\n  ".join(lines)
    if strict:
        raise KorvalWarning(message, lines, result)
    # No registry: every run shows its own, even from the same file and line.
    warnings.warn_explicit(KorvalWarning(message, lines), KorvalWarning, result.input_name, line,
                           module="korval", registry=None)


class _MemoryFile:
    """An anonymous file in memory, closed with its thread."""

    def __init__(self, fd: int) -> None:
        self.fd = fd

    def __del__(self) -> None:
        os.close(self.fd)


def _memory_file() -> Optional[int]:
    """The descriptor of this thread's anonymous file in memory, emptied,
    or None where the system has none."""
    kept = getattr(_spares, "console", None)
    if kept is None:
        create = getattr(os, "memfd_create", None)
        if create is None:
            return None
        try:
            kept = _spares.console = _MemoryFile(create("korval-console", getattr(os, "MFD_CLOEXEC", 0)))
        except OSError:
            return None
    os.ftruncate(kept.fd, 0)
    os.lseek(kept.fd, 0, os.SEEK_SET)
    return kept.fd


def checks_available() -> bool:
    """Whether the loaded library has the checks (korval_run_check)."""
    lib = _capi.library()
    return lib.optional("korval_run_check") is not None and lib.optional("korval_run_diagnostic") is not None


def run(input: Union[PathLike, "Problem"], *, version_text: str = "", user_lines: Sequence[str] = ("", ""),
        user_number: int = 0, report: Optional[PathLike] = None, plot: Optional[PathLike] = None,
        trace: Optional[PathLike] = None, date: Optional[_dt.datetime] = None,
        name: Optional[str] = None, strict: bool = False) -> Result:
    """Runs one settlement analysis.

    Parameters
    ----------
    input : str, os.PathLike or Problem
        The input data file, or a problem described in Python.
    version_text : str, optional
        The banner's version text (cut at 12 characters).
    user_lines : pair of str, optional
        The two lines of project notes below the banner (cut at 256).
    user_number : int, optional
        The banner's user number (32 bits).
    report, plot, trace : str or os.PathLike, optional
        Write that output to this file, with the engine's rules (CR LF line
        ends; an existing file the run does not write to keeps its contents).
        By default each output stays in memory, in the Result, with the name
        the banner shows taken from the input (``footing.dat`` gives
        ``footing.rpt``, ``footing.plt`` and ``footing.trc``).
    date : datetime.datetime, optional
        The report's date and time, printed as given (its time zone is not
        converted). Default: the clock, or the instant SOURCE_DATE_EPOCH
        holds (in UTC) when that is set.
    name : str, optional
        For a Problem: the name the banner and messages give the input
        (default ``"input.dat"``).
    strict : bool, optional
        Raise KorvalWarning when the checks find a warning or an error in
        the input or a final pressure lies outside its curve's range. By
        default these are issued once per run through the warnings module
        (category korval.KorvalWarning, at the input's file and line) and
        the result is returned.

    Returns
    -------
    Result
        Status 0, 11, 12 or 13, the outputs kept in memory, the results as
        data, the checks' findings and the console lines.

    Raises
    ------
    InputError
        Status 14: the input could not be read; ``.line`` says where.
    OutputError
        Status 15: an output file could not be created or written.
    ApiError
        The library refused the description (a name over 255 characters, a
        date out of range).
    KorvalWarning
        With strict=True: what the run found questionable; ``.result`` holds
        the run's result.
    LibraryNotFoundError
        libkorval could not be found (see KORVAL_LIBRARY).

    Examples
    --------
    >>> r = korval.run("examples/square_footing.dat")
    >>> [p.total_settlement for p in r.points]
    [1.1637..., 0.6905..., 0.4101...]
    >>> r.units.settlement
    'in'
    """
    if len(user_lines) != 2:
        raise ValueError("user_lines holds two lines")
    if date is not None and not isinstance(date, _dt.datetime):
        raise TypeError("date must be a datetime.datetime (the report prints its date and time)")
    if not -2**31 <= int(user_number) < 2**31:
        raise ValueError("user_number must fit 32 bits")
    console: List[str] = []

    def echo(text: Any, length: int, _user: Any) -> None:
        console.append(_text(ctypes.string_at(text, length)))

    callback = _capi.CONSOLE_FN(echo)
    with _Run() as r:
        input_name = _describe_input(r, input, name)
        r.call("korval_run_set_text", 0, _bytes(version_text))
        r.call("korval_run_set_text", 1, _bytes(user_lines[0]))
        r.call("korval_run_set_text", 2, _bytes(user_lines[1]))
        r.call("korval_run_set_user_number", int(user_number))
        stem = os.path.splitext(os.path.basename(input_name))[0] or "input"
        for which, path in enumerate((report, plot, trace)):
            if path is None:
                r.call("korval_run_set_output", which, _bytes(stem + _EXTENSIONS[which]), 1)
            else:
                shown = os.fspath(path)
                r.call("korval_run_set_output", which, os.fsencode(shown), 0,
                       detail=f"output file {shown!r} (at most 255 characters, no control characters)")
        if date is not None:
            r.call("korval_run_set_date", date.year, date.month, date.day, date.hour, date.minute, date.second,
                   detail=f"date {date!r}")
        else:
            r.call("korval_run_use_clock")
        diagnostics = _diagnostics(r)
        # The console lines into an anonymous file in memory where the
        # system has one: a callback would take the interpreter's lock for
        # every line, in the middle of runs on other threads.
        memory = _memory_file()
        if memory is None:
            r.call("korval_run_set_console_callback", callback, None)
            status = r.call("korval_run_execute")
        else:
            try:
                r.call("korval_run_set_console_fd", memory)
                status = r.call("korval_run_execute")
                # The whole file in one read where it fits (the echo of a
                # full-capacity input is a few hundred kilobytes).
                size = os.lseek(memory, 0, os.SEEK_END)
                data = os.pread(memory, size, 0)
                while len(data) < size:  # a short read
                    more = os.pread(memory, size - len(data), len(data))
                    if not more:
                        break
                    data += more
                # Each line ends with a line feed; the lines hold none (and a
                # line feed never stands inside a UTF-8 sequence).
                console.extend(_text(data).split("\n")[:-1])
            finally:
                r.lib.korval_run_set_console_fd(r.handle, -1)

        result = Result(status=status, input_name=input_name, diagnostics=diagnostics, console=console,
                        error_text=_text(r.lib.korval_run_error_text(r.handle)))
        result._source = _pictures_source(input, name, input_name)
        for which, attribute in ((REPORT, "report"), (PLOT, "plot"), (TRACE, "trace")):
            length = ctypes.c_size_t()
            data = r.lib.korval_run_output(r.handle, which, ctypes.byref(length))
            if data:
                setattr(result, attribute, _text(ctypes.string_at(data, length.value)))
        p, read = _read_problem(r)
        if read:
            result.title = (_text(p.title_line1), _text(p.title_line2))
            result.unit_system = p.unit_system
            computed = status == 0
            result.raw_sublayers = _sublayer_table(r, p.sublayer_count)
            result._point_records = _point_records(r, p.point_count, computed, p.sublayer_count if computed else 0)
            result._area_records = _area_records(r, max(p.area_count, 0) + max(p.two_to_one_area_count, 0))
            result.warnings = _warnings(r)
        if status == 14:
            raise _input_error(r, result.error_text or "input error", result, input_name)
        if status == 15:
            raise OutputError(result.error_text or "output error", result)
        _speak_up(r, result, strict)
        return result


def check(input: Union[PathLike, "Problem"], *, name: Optional[str] = None) -> List[Diagnostic]:
    """Checks an input without running it: the same findings as
    ``korval check``.

    Parameters
    ----------
    input : str, os.PathLike or Problem
        The input data file, or a problem described in Python.
    name : str, optional
        For a Problem: the name the findings give the input.

    Returns
    -------
    list of Diagnostic
        The findings (file, line, severity, code, text) in the order of
        their lines; empty when there is nothing to say.

    Raises
    ------
    NotImplementedError
        The loaded library has no checks (korval_run_check).
    """
    with _Run() as r:
        _describe_input(r, input, name)
        found = _diagnostics(r)
        if found is None:
            raise NotImplementedError(
                f"the library {r.lib.path} (version {r.lib.version}) has no checks (korval_run_check)")
        return found


def read_problem_data(input: Union[PathLike, bytes], name: Optional[str] = None) -> Dict[str, Any]:
    """The problem as the engine's reader reads it (korval_run_read), as
    plain structures: used by Problem.read."""
    with _Run() as r:
        if isinstance(input, bytes):
            shown = name if name is not None else "input.dat"
            r.call("korval_run_set_input_text", _bytes(shown), input, len(input))
        else:
            shown = os.fspath(input)
            r.call("korval_run_set_input_file", os.fsencode(shown), detail=f"input file {shown!r}")
        status = r.call("korval_run_read")
        if status == 14:
            raise _input_error(r, _text(r.lib.korval_run_error_text(r.handle)) or "input error", None, shown)
        p, _ = _read_problem(r)
        lib, h = r.lib, r.handle
        layers, curves = [], []
        for i in range(1, min(p.layer_count, capacity("layers", lib)) + 1):
            s = _capi.LayerStruct()
            if lib.korval_run_layer(h, i, ctypes.byref(s)) == 0:
                layers.append(s)
        for i in range(1, min(p.curve_count, capacity("curves", lib)) + 1):
            c = _capi.CurveStruct()
            if lib.korval_run_curve(h, i, ctypes.byref(c)) != 0:
                continue
            pairs = []
            for k in range(1, min(c.pair_count, capacity("pairs_per_curve", lib)) + 1):
                cp = _capi.CurvePairStruct()
                if lib.korval_run_curve_pair(h, i, k, ctypes.byref(cp)) == 0:
                    pairs.append(cp)
            curves.append((c, pairs))
        points = []
        for i in range(1, min(p.point_count, capacity("points", lib)) + 1):
            s2 = _capi.PointStruct()
            if lib.korval_run_point(h, i, ctypes.byref(s2)) == 0:
                points.append(s2)
        areas = []
        for i in range(1, max(p.area_count, 0) + max(p.two_to_one_area_count, 0) + 1):
            a = _capi.AreaStruct()
            if lib.korval_run_area(h, i, ctypes.byref(a)) == 0:
                areas.append(a)
        return {"status": status, "problem": p, "layers": layers, "curves": curves, "points": points,
                "areas": areas}


def _pictures_source(input: Any, name: Optional[str], input_name: str) -> Any:
    """What a Result keeps to draw its pictures (korval._pictures): the input
    file's absolute path, or a Problem's text as it was run."""
    from .problem import Problem
    if isinstance(input, Problem):
        return ("text", input_name, _bytes(input.to_text()))
    return ("file", input_name, os.path.abspath(os.fspath(input)))
