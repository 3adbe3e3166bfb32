"""Settlement maps of a whole site (korval/map.h): a grid of nodes, each a
settlement point of its own, computed through the engine's own path, here
or partitioned by rows across a Dask cluster with the same bits."""
from __future__ import annotations

import ctypes
import math
import os
import datetime as _dt
import struct
from dataclasses import dataclass, field
from typing import Any, List, Optional, Sequence, Tuple, Union

from . import _capi
from ._run import ApiError, InputError, KorvalError, Units, _bytes, _describe_input, _Run, _text, _input_error

PathLike = Union[str, "os.PathLike[str]"]

MAP_DONE, MAP_CANCELLED = 0, 1
MAX_NODES = 4000000


class MapError(KorvalError, ValueError):
    """The map could not be computed: a parameter out of its range (the
    message names it), or a run that ended early (statuses 11 to 15)."""


class _GridStruct(ctypes.Structure):
    _fields_ = [("x0", ctypes.c_double), ("y0", ctypes.c_double), ("x1", ctypes.c_double), ("y1", ctypes.c_double),
                ("spacing", ctypes.c_double), ("nx", ctypes.c_int32), ("ny", ctypes.c_int32),
                ("start_layer", ctypes.c_int32)]


class _InfoStruct(ctypes.Structure):
    _fields_ = [("nx", ctypes.c_int32), ("ny", ctypes.c_int32), ("start_layer", ctypes.c_int32),
                ("unit_system", ctypes.c_int32), ("out_of_range_nodes", ctypes.c_int64)]


_PROGRESS_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int64, ctypes.c_int64, ctypes.c_void_p)
_M = ctypes.c_void_p
_H = ctypes.c_void_p
_PROTOTYPES = {
    "korval_run_set_threads": (ctypes.c_int, [_H, ctypes.c_int]),
    "korval_map_new": (_M, []),
    "korval_map_free": (None, [_M]),
    "korval_map_compute_rows": (ctypes.c_int, [_M, _H, ctypes.POINTER(_GridStruct), ctypes.c_int32, ctypes.c_int32,
                                               _PROGRESS_FN, ctypes.c_void_p]),
    "korval_map_error_text": (ctypes.c_char_p, [_M]),
    "korval_map_get_info": (ctypes.c_int, [_M, ctypes.POINTER(_InfoStruct)]),
    "korval_map_x": (ctypes.POINTER(ctypes.c_float), [_M]),
    "korval_map_y": (ctypes.POINTER(ctypes.c_float), [_M]),
    "korval_map_settlements": (ctypes.POINTER(ctypes.c_float), [_M]),
    "korval_map_out_of_range": (ctypes.POINTER(ctypes.c_uint8), [_M]),
    "korval_map_site_grid": (ctypes.c_int, [_H, ctypes.c_double, ctypes.c_double, ctypes.POINTER(_GridStruct)]),
    "korval_map_grid_size": (ctypes.c_int, [_M, _H, ctypes.POINTER(_GridStruct), ctypes.POINTER(ctypes.c_int32),
                                            ctypes.POINTER(ctypes.c_int32)]),
}


def _functions() -> Any:
    lib = _capi.library()
    if not getattr(lib, "_map_ready", False):
        for name, (restype, argtypes) in _PROTOTYPES.items():
            try:
                function = getattr(lib.handle, name)
            except AttributeError:
                raise KorvalError(f"this libkorval ({lib.path}) has no maps ({name} is missing)") from None
            function.restype = restype
            function.argtypes = argtypes
            setattr(lib, name, function)
        lib._map_ready = True
    return lib


def _numpy() -> Any:
    try:
        import numpy
        return numpy
    except ImportError:
        return None


@dataclass
class Map:
    """A settlement map: ``settlement[j][i]`` is the total settlement of the
    node at ``(x[i], y[j])``, in the problem's units (``units.length`` and
    ``units.settlement``); ``out_of_range[j][i]`` says whether a final
    pressure under it lay outside a tabulated curve's range. NumPy arrays
    (float32 and bool) when NumPy is installed, lists otherwise."""

    input_name: str
    units: Units
    start_layer: int
    x: Any
    y: Any
    settlement: Any
    out_of_range: Any
    # What draws the map again: the input's bytes, the grid and the date it
    # was computed (as korval run dates a run).
    _input: Optional[bytes] = field(default=None, repr=False, compare=False)
    _grid: Optional[Tuple[Any, ...]] = field(default=None, repr=False, compare=False)
    _date: str = field(default="", repr=False, compare=False)
    _svg: Optional[str] = field(default=None, repr=False, compare=False)

    def svg(self, *, title: Optional[Sequence[str]] = None, input_name: Optional[str] = None,
            date: Union[None, str, _dt.datetime] = None, threads: int = 1) -> str:
        """The map's picture as SVG text, the bytes ``korval map`` draws for
        the same input, grid, name and date: filled bands between round
        levels, labelled contours, the loaded areas' footprints, the
        problem's own points, the largest settlement and angular distortion
        over the map, a colour bar.

        A Map holds values, not the library's map: the picture is drawn from
        the same map computed again here (on ``threads`` threads; a map
        computed on a Dask cluster takes as long as a local one), after every
        node of it was found to be the Map's to the last bit. ``title``:
        title lines instead of the problem's; ``input_name``: the footer's
        name (default: the Map's); ``date``: the footer's date (default: when
        the map was computed). Raises ValueError for a Map whose values are
        not its input's (changed since, or made by hand)."""
        if self._input is None or self._grid is None:
            raise ValueError("this Map does not know its input; compute it with korval.map to draw it")
        from . import _pictures
        lib = _functions()
        grid = _GridStruct(*self._grid)
        with _Run() as r:
            _executed(r, _ProblemText(self._input), self.input_name, threads)
            handle = _computed(lib, r, grid, 0, -1, None)
            try:
                info = _InfoStruct()
                lib.korval_map_get_info(handle, ctypes.byref(info))
                n = info.nx * info.ny
                values = ctypes.string_at(lib.korval_map_settlements(handle), 4 * n)
                if (info.nx, info.ny) != (len(self.x), len(self.y)) or values != _float_bytes(self.settlement):
                    raise ValueError(f"this Map's values are not those of its input {self.input_name!r}: "
                                     "they were changed since it was computed")
                return _pictures.draw_map(r.handle, handle, title,
                                          self.input_name if input_name is None else input_name,
                                          self._date if date is None else date)
            finally:
                lib.korval_map_free(handle)

    def _repr_svg_(self) -> Optional[str]:
        """A notebook shows a Map by its picture (drawn once, then kept)."""
        if self._input is None:
            return None
        if self._svg is None:
            self._svg = self.svg()
        return self._svg

    @property
    def shape(self) -> Tuple[int, int]:
        """(ny, nx)."""
        return (len(self.y), len(self.x))

    def to_frame(self) -> Any:
        """One row a node: x, y, settlement, out_of_range (pandas)."""
        import pandas
        xs, ys = list(self.x), list(self.y)
        rows = [(float(xs[i]), float(ys[j]), float(self.settlement[j][i]), bool(self.out_of_range[j][i]))
                for j in range(len(ys)) for i in range(len(xs))]
        frame = pandas.DataFrame(rows, columns=["x", "y", "settlement", "out_of_range"])
        frame.attrs["units"] = {"length": self.units.length, "settlement": self.units.settlement}
        return frame


def _grid_of(lib: Any, handle: Any, spacing: Optional[float], nodes: Optional[Sequence[int]],
             extent: Optional[Sequence[float]], margin: Optional[float], start_layer: int) -> _GridStruct:
    if spacing is not None and nodes is not None:
        raise MapError("spacing: give spacing or nodes, not both")
    if extent is not None and margin is not None:
        raise MapError("extent: give extent or margin, not both")
    if margin is not None and not (math.isfinite(margin) and margin >= 0.0):
        raise MapError(f"margin: a finite number of 0 or more is needed; got {margin!r}")
    grid = _GridStruct()
    if extent is not None:
        if len(extent) != 4:
            raise MapError("extent: four numbers x0, y0, x1, y1 are needed")
        grid.x0, grid.y0, grid.x1, grid.y1 = (float(v) for v in extent)
        if spacing is None and nodes is None:
            nodes = (101, 101)
    else:
        code = lib.korval_map_site_grid(handle, -1.0 if margin is None else float(margin),
                                        0.0 if spacing is None else float(spacing), ctypes.byref(grid))
        if code == -2:
            raise MapError(f"margin: a finite number of 0 or more is needed; got {margin!r}")
        if code < 0:
            raise MapError("extent: the problem holds no loaded area and no point; give extent")
    if nodes is not None:
        if len(nodes) != 2:
            raise MapError("nodes: two counts (nx, ny) are needed")
        grid.spacing = 0.0
        grid.nx, grid.ny = int(nodes[0]), int(nodes[1])
    elif spacing is not None:
        grid.spacing = float(spacing)
    grid.start_layer = int(start_layer)
    return grid


def _executed(run: _Run, input: Any, name: Optional[str], threads: int) -> str:
    """Describes and executes the run; the outputs stay in memory."""
    if isinstance(input, _ProblemText):
        input_name = name or "input.dat"
        run.call("korval_run_set_input_text", _bytes(input_name), input.data, len(input.data))
    else:
        input_name = _describe_input(run, input, name)
    for which, extension in enumerate((".rpt", ".plt", ".trc")):
        run.call("korval_run_set_output", which, _bytes("map" + extension), 1)
    run.call("korval_run_set_threads", int(threads), detail=f"threads {threads!r} (0 to 256)")
    status = run.call("korval_run_execute")
    if status == 14:
        raise _input_error(run, _text(run.lib.korval_run_error_text(run.handle)) or "input error", None, input_name)
    if status != 0:
        text = _text(run.lib.korval_run_error_text(run.handle))
        raise MapError(f"{input_name}: the run ended with status {status}" + (f" ({text})" if text else "") +
                       "; no map")
    return input_name


def _computed(lib: Any, run: _Run, grid: _GridStruct, first: int, count: int, progress: Optional[Any]) -> Any:
    """A library map of rows first .. first + count - 1 (count -1: all), for
    the caller to free."""
    handle = lib.korval_map_new()
    if not handle:
        raise MemoryError("korval_map_new: out of memory")
    try:
        def report(done: int, total: int, _user: Any) -> int:
            return 1 if progress is not None and progress(done, total) is False else 0

        callback = _PROGRESS_FN(report)
        code = lib.korval_map_compute_rows(handle, run.handle, ctypes.byref(grid), first, count, callback, None)
        if code == MAP_CANCELLED:
            raise KeyboardInterrupt("the map was cancelled")
        if code != MAP_DONE:
            message = _text(lib.korval_map_error_text(handle))
            if code == -2 or code == -4:
                raise MapError(message)
            raise ApiError("korval_map_compute_rows", code, message)
        return handle
    except BaseException:
        lib.korval_map_free(handle)
        raise


def _float_bytes(rows: Any) -> bytes:
    """A Map's settlements (a NumPy array or lists of rows) as float32 bytes,
    row by row."""
    np = _numpy()
    if np is not None and isinstance(rows, np.ndarray):
        return np.ascontiguousarray(rows, dtype=np.float32).tobytes()
    return b"".join(struct.pack(f"<{len(row)}f", *row) for row in rows)


class _ProblemText:
    """An input given as its bytes, run under a name."""

    def __init__(self, data: bytes) -> None:
        self.data = data


def _compute_rows(lib: Any, run: _Run, grid: _GridStruct, first: int, count: int,
                  progress: Optional[Any]) -> Tuple[_InfoStruct, bytes, bytes, bytes, bytes]:
    """Rows first .. first + count - 1 (count -1: all): the info and the raw
    float32 x, y, settlements and the flags."""
    handle = _computed(lib, run, grid, first, count, progress)
    try:
        info = _InfoStruct()
        lib.korval_map_get_info(handle, ctypes.byref(info))
        n = info.nx * info.ny
        xs = ctypes.string_at(lib.korval_map_x(handle), 4 * info.nx)
        ys = ctypes.string_at(lib.korval_map_y(handle), 4 * info.ny)
        values = ctypes.string_at(lib.korval_map_settlements(handle), 4 * n)
        flags = ctypes.string_at(lib.korval_map_out_of_range(handle), n)
        return info, xs, ys, values, flags
    finally:
        lib.korval_map_free(handle)


def _rows_on_worker(text: bytes, name: str, grid: Tuple[Any, ...], first: int, count: int) -> Tuple[bytes, bytes, bytes]:
    """A Dask task: rows of the map of the problem text, computed where it runs."""
    from .problem import Problem  # noqa: F401  (the package must import on the worker)
    lib = _functions()
    g = _GridStruct(*grid)
    with _Run() as r:
        r.call("korval_run_set_input_text", _bytes(name), text, len(text))
        r.call("korval_run_set_threads", 1)
        for which, extension in enumerate((".rpt", ".plt", ".trc")):
            r.call("korval_run_set_output", which, _bytes("map" + extension), 1)
        status = r.call("korval_run_execute")
        if status != 0:
            raise MapError(f"{name}: the run ended with status {status} on a worker; no map")
        _info, _xs, ys, values, flags = _compute_rows(lib, r, g, first, count, None)
        return ys, values, flags


def _arrays(nx: int, ny: int, xs: bytes, ys: bytes, values: bytes, flags: bytes) -> Tuple[Any, Any, Any, Any]:
    np = _numpy()
    if np is not None:
        return (np.frombuffer(xs, dtype=np.float32).copy(), np.frombuffer(ys, dtype=np.float32).copy(),
                np.frombuffer(values, dtype=np.float32).reshape(ny, nx).copy(),
                np.frombuffer(flags, dtype=np.uint8).reshape(ny, nx).astype(bool))
    fx = list(ctypes.cast(ctypes.create_string_buffer(xs, len(xs)), ctypes.POINTER(ctypes.c_float))[:nx])
    fy = list(ctypes.cast(ctypes.create_string_buffer(ys, len(ys)), ctypes.POINTER(ctypes.c_float))[:ny])
    fv = ctypes.cast(ctypes.create_string_buffer(values, len(values)), ctypes.POINTER(ctypes.c_float))[:nx * ny]
    return (fx, fy, [fv[j * nx:(j + 1) * nx] for j in range(ny)],
            [[flags[j * nx + i] != 0 for i in range(nx)] for j in range(ny)])


def map(input: Union[PathLike, "Any"], *, spacing: Optional[float] = None, nodes: Optional[Sequence[int]] = None,
        extent: Optional[Sequence[float]] = None, margin: Optional[float] = None, start_layer: int = 0,
        threads: int = 1, client: Optional[Any] = None, rows_per_task: Optional[int] = None,
        progress: Optional[Any] = None, name: Optional[str] = None) -> Map:
    """The settlement map of a problem's site.

    Parameters
    ----------
    input : str, os.PathLike or Problem
        The input data file, or a problem described in Python.
    spacing : float, optional
        Distance between nodes. Default: 1, 2, 2.5 or 5 times a power of
        ten giving about 100 nodes along the longer side.
    nodes : (int, int), optional
        Nodes along x and y, corner to corner (instead of spacing).
    extent : (x0, y0, x1, y1), optional
        The corners. Default: the loaded areas and points, widened by margin.
    margin : float, optional
        Around the site (default: a quarter of its larger side).
    start_layer : int, optional
        The layer every node settles from; 0 (default): the one most of the
        problem's points use.
    threads : int, optional
        Threads of this process (0: one a processor); the bits are the same.
    client : dask.distributed.Client, optional
        Compute on the cluster: the rows are split into tasks of
        ``rows_per_task`` rows (default: about four tasks a worker); the
        bits are those of the local map.
    progress : callable(done, total), optional
        Called as nodes are done (local maps); returning False cancels.

    Raises
    ------
    MapError
        A parameter out of its range (the message names it), or a run that
        ended early (statuses 11 to 15).
    InputError
        The input could not be read (status 14).
    """
    lib = _functions()
    with _Run() as r:
        input_name = _executed(r, input, name, threads)
        grid = _grid_of(lib, r.handle, spacing, nodes, extent, margin, start_layer)
        units_system = 2 if _read_unit_system(r) == 2 else 1
        if client is None:
            info, xs, ys, values, flags = _compute_rows(lib, r, grid, 0, -1, progress)
            nx, ny, layer = info.nx, info.ny, info.start_layer
        else:
            # Refusals before anything is sent; then the shape and start
            # layer of the whole grid from its first row.
            total_rows = _row_count(lib, r, grid)
            info, xs, _ys, _v, _f = _compute_rows(lib, r, grid, 0, 1, None)
            nx, layer = info.nx, info.start_layer
            text = _input_text(input, name)
            workers = max(1, len(client.scheduler_info().get("workers", {})))
            per = rows_per_task or max(1, -(-total_rows // (4 * workers)))
            fields = tuple(getattr(grid, f) for f, _ in _GridStruct._fields_)
            futures = [client.submit(_rows_on_worker, text, input_name, fields, first, min(per, total_rows - first),
                                     pure=False)
                       for first in range(0, total_rows, per)]
            parts = client.gather(futures)
            ys = b"".join(p[0] for p in parts)
            values = b"".join(p[1] for p in parts)
            flags = b"".join(p[2] for p in parts)
            ny = total_rows
    x, y, s, o = _arrays(nx, ny, xs, ys, values, flags)
    from ._pictures import default_date
    return Map(input_name=input_name, units=Units.of(units_system), start_layer=layer, x=x, y=y, settlement=s,
               out_of_range=o, _input=_input_text(input, name), _grid=tuple(getattr(grid, f) for f, _ in _GridStruct._fields_),
               _date=default_date())


def _read_unit_system(r: _Run) -> int:
    p = _capi.ProblemStruct()
    r.lib.korval_run_problem(r.handle, ctypes.byref(p))
    return p.unit_system


def _row_count(lib: Any, r: _Run, grid: _GridStruct) -> int:
    """The grid's rows, as the library lays them out; its refusals as MapError."""
    handle = lib.korval_map_new()
    try:
        nx, ny = ctypes.c_int32(), ctypes.c_int32()
        code = lib.korval_map_grid_size(handle, r.handle, ctypes.byref(grid), ctypes.byref(nx), ctypes.byref(ny))
        if code != 0:
            raise MapError(_text(lib.korval_map_error_text(handle)))
        return ny.value
    finally:
        lib.korval_map_free(handle)


def _input_text(input: Any, name: Optional[str]) -> bytes:
    from .problem import Problem
    if isinstance(input, Problem):
        return _bytes(input.to_text())
    with open(os.fspath(input), "rb") as f:
        return f.read()
