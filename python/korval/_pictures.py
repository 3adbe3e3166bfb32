"""The pictures of a run and its calculation report, drawn by libkorval
(korval/pictures.h) through ctypes.

A Result holds the run's results as data, not the run itself; its pictures
are drawn from a run of the same input made again in memory when they are
asked for (the engine gives the same bits for the same input), and that run's
totals are checked against the Result's before anything is drawn, so that a
picture never shows other numbers than the Result holds.
"""
import ctypes
import datetime as _dt
import os
import struct
import time
from typing import Any, List, Optional, Sequence, Tuple, Union

from . import _capi

PLAN_VIEW = 1
DEPTH_PROFILES = 2
REFUSED = -20  # KORVAL_ERROR_REFUSED
ARGUMENT = -2  # KORVAL_ERROR_ARGUMENT: a page the profiles do not have, among others


class PictureOptionsStruct(ctypes.Structure):
    _fields_ = [
        ("title_lines", ctypes.POINTER(ctypes.c_char_p)),
        ("title_line_count", ctypes.c_int),
        ("input_name", ctypes.c_char_p),
        ("date", ctypes.c_char_p),
        ("units", ctypes.c_int),
        ("source_name", ctypes.c_char_p),
    ]


class BufferStruct(ctypes.Structure):
    _fields_ = [("data", ctypes.c_void_p), ("length", ctypes.c_size_t)]


class DrawingStruct(ctypes.Structure):
    _fields_ = [
        ("plan", BufferStruct),
        ("profiles", BufferStruct),
        ("message", BufferStruct),
        ("units", ctypes.c_int),
        ("area_count", ctypes.c_int),
        ("point_count", ctypes.c_int),
    ]


_H = ctypes.c_void_p
_PAGE_FN = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p)
_PROTOTYPES = {
    "korval_draw_run": (ctypes.c_int, [_H, ctypes.c_int, ctypes.POINTER(PictureOptionsStruct),
                                       ctypes.POINTER(DrawingStruct)]),
    "korval_draw_document": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                            ctypes.POINTER(PictureOptionsStruct), ctypes.POINTER(DrawingStruct)]),
    "korval_draw_run_page": (ctypes.c_int, [_H, ctypes.c_int, ctypes.c_int, ctypes.POINTER(PictureOptionsStruct),
                                            ctypes.POINTER(DrawingStruct), ctypes.POINTER(ctypes.c_int)]),
    "korval_draw_document_page": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int, ctypes.c_int,
                                                 ctypes.POINTER(PictureOptionsStruct), ctypes.POINTER(DrawingStruct),
                                                 ctypes.POINTER(ctypes.c_int)]),
    "korval_draw_document_pages": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                                  ctypes.POINTER(PictureOptionsStruct), ctypes.c_void_p, ctypes.c_void_p,
                                                  ctypes.POINTER(DrawingStruct)]),
    "korval_draw_map": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(PictureOptionsStruct),
                                       ctypes.POINTER(DrawingStruct)]),
    "korval_drawing_free": (None, [ctypes.POINTER(DrawingStruct)]),
    "korval_buffer_free": (None, [ctypes.POINTER(BufferStruct)]),
    "korval_report_html": (ctypes.c_int, [_H, ctypes.POINTER(_capi.DiagnosticStruct), ctypes.c_int,
                                          ctypes.POINTER(PictureOptionsStruct), ctypes.POINTER(BufferStruct)]),
}


class PictureError(RuntimeError):
    """The library could not draw (its code and message)."""

    def __init__(self, function: str, code: int, message: str = "") -> None:
        self.function = function
        self.code = code
        super().__init__(f"{function} failed with {code}" + (f": {message}" if message else ""))


def _function(name: str) -> Any:
    lib = _capi.library()
    try:
        function = getattr(lib.handle, name)
    except AttributeError:
        raise PictureError(name, -2, f"the loaded libkorval ({lib.path}) cannot draw; it is older than 1.3") from None
    restype, argtypes = _PROTOTYPES[name]
    function.restype = restype
    function.argtypes = argtypes
    return function


def _text(buffer: BufferStruct) -> str:
    if not buffer.data:
        return ""
    return ctypes.string_at(buffer.data, buffer.length).decode("utf-8", errors="replace")


def default_date() -> str:
    """The date the pictures show by default, as korval run gives it: the
    instant SOURCE_DATE_EPOCH holds, in UTC, when it is set; the local time
    now otherwise."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if epoch.isdigit():
        return time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(int(epoch)))
    return time.strftime("%Y-%m-%d %H:%M", time.localtime())


class _Options:
    """korval_picture_options and the bytes it points to, alive together."""

    def __init__(self, titles: Optional[Sequence[str]], input_name: Optional[str],
                 date: Union[None, str, _dt.datetime], units: Optional[str], source_name: Optional[str]) -> None:
        self._titles = [t.encode("utf-8") for t in (titles or ())]
        self._array = (ctypes.c_char_p * max(len(self._titles), 1))(*self._titles)
        self.struct = PictureOptionsStruct()
        self.struct.title_lines = ctypes.cast(self._array, ctypes.POINTER(ctypes.c_char_p))
        self.struct.title_line_count = len(self._titles)
        if input_name is not None:
            self.struct.input_name = os.fsencode(input_name)
        if isinstance(date, _dt.datetime):
            date = date.strftime("%Y-%m-%d %H:%M")
        if date is not None:
            self.struct.date = date.encode("utf-8")
        if units is not None:
            codes = {"us": 1, "si": 2}
            if units.lower() not in codes:
                raise ValueError(f"units must be 'us' or 'si', not {units!r}")
            self.struct.units = codes[units.lower()]
        if source_name is not None:
            self.struct.source_name = os.fsencode(source_name)


def _same(a: float, b: float) -> bool:
    """The same float, bit for bit (NaN included)."""
    return struct.pack("<f", a) == struct.pack("<f", b)


class _Again:
    """A run of a Result's input made again in memory, checked against the
    Result's totals, freed when the block ends. The Result's source is
    ("file", name, absolute path) or ("text", name, the input's bytes)."""

    def __init__(self, result: Any) -> None:
        source = getattr(result, "_source", None)
        if source is None:
            raise ValueError("this Result does not know its input; run it with korval.run to draw it")
        if result.status != 0:
            raise ValueError(f"a run that ended with status {result.status} holds no results to draw")
        self.lib = _capi.library()
        self.handle = self.lib.korval_run_new()
        if not self.handle:
            raise MemoryError("korval_run_new: out of memory")
        try:
            self._run(result, *source)
        except BaseException:
            self.lib.korval_run_free(self.handle)
            raise

    def _run(self, result: Any, kind: str, name: str, data: Any) -> None:
        lib, h = self.lib, self.handle
        code = (lib.korval_run_set_input_file(h, os.fsencode(data)) if kind == "file"
                else lib.korval_run_set_input_text(h, os.fsencode(name), data, len(data)))
        for which, extension in enumerate((".rpt", ".plt", ".trc")):
            code = code or lib.korval_run_set_output(h, which, b"picture" + extension.encode(), 1)
        if code != 0 or lib.korval_run_execute(h) != 0:
            raise ValueError(f"the input {name!r} no longer runs to a normal end; run it again")
        problem = _capi.ProblemStruct()
        lib.korval_run_problem(h, ctypes.byref(problem))
        point = _capi.PointStruct()
        if problem.point_count != len(result.points):
            raise ValueError(f"the input {name!r} has changed since the run; run it again")
        for i, p in enumerate(result.points, start=1):
            if (lib.korval_run_point(h, i, ctypes.byref(point)) != 0
                    or not _same(point.total_settlement, p.total_settlement)):
                raise ValueError(f"the input {name!r} has changed since the run: point {p.number} "
                                 "settles otherwise now; run it again")

    def __enter__(self) -> "_Again":
        return self

    def __exit__(self, *exc: Any) -> None:
        self.lib.korval_run_free(self.handle)


def _draw_pages(draw: Any, name: str, first: Tuple[Any, ...], pictures: int, pages: Optional[int],
                options: "_Options") -> Tuple[str, List[str]]:
    """The plan view (when asked for) and the depth profiles' pages: page
    ``pages`` alone, or every page when ``pages`` is None."""
    free = _function("korval_drawing_free")
    count = ctypes.c_int(0)
    plan, profiles = "", []
    page = 1 if pages is None else pages
    while True:
        drawing = DrawingStruct()
        try:
            code = draw(*first, pictures, page, ctypes.byref(options.struct), ctypes.byref(drawing), ctypes.byref(count))
            if code in (REFUSED, ARGUMENT):
                raise ValueError(_text(drawing.message).strip())
            if code != 0:
                raise PictureError(name, code, _text(drawing.message).strip())
            if pictures & PLAN_VIEW:
                plan = _text(drawing.plan)
            if pictures & DEPTH_PROFILES:
                profiles.append(_text(drawing.profiles))
        finally:
            free(ctypes.byref(drawing))
        if pages is not None or not pictures & DEPTH_PROFILES or page >= count.value:
            return plan, profiles
        pictures, page = DEPTH_PROFILES, page + 1


def draw_result(result: Any, pictures: int, titles: Optional[Sequence[str]], input_name: Optional[str],
                date: Union[None, str, _dt.datetime], page: Optional[int] = 1) -> Tuple[str, List[str]]:
    """The plan view and/or the depth profiles of a Result, as SVG text:
    page ``page`` of the profiles (1 and on), or every page for None."""
    options = _Options(titles, result.input_name if input_name is None else input_name,
                       default_date() if date is None else date, None, None)
    draw = _function("korval_draw_run_page")
    with _Again(result) as again:
        return _draw_pages(draw, "korval_draw_run_page", (again.handle,), pictures, page, options)


def report_html(result: Any, titles: Optional[Sequence[str]], input_name: Optional[str],
                date: Union[None, str, _dt.datetime]) -> str:
    """The calculation report of a Result as one self-contained HTML page."""
    options = _Options(titles, result.input_name if input_name is None else input_name,
                       default_date() if date is None else date, None, None)
    severities = {"note": 0, "warning": 1, "error": 2}
    found = list(result.diagnostics or ())
    findings = (_capi.DiagnosticStruct * max(len(found), 1))()
    keep = []
    for i, d in enumerate(found):
        code, text = d.code.encode("utf-8"), d.text.encode("utf-8")
        keep += [code, text]
        findings[i].line = d.line
        findings[i].severity = severities.get(d.severity, 0)
        findings[i].code = code
        findings[i].text = text
    write = _function("korval_report_html")
    free = _function("korval_buffer_free")
    with _Again(result) as again:
        page = BufferStruct()
        try:
            code = write(again.handle, findings, len(found), ctypes.byref(options.struct), ctypes.byref(page))
            if code != 0:
                raise PictureError("korval_report_html", code)
            return _text(page)
        finally:
            free(ctypes.byref(page))


def draw_document(text: Union[str, bytes], pictures: int = PLAN_VIEW | DEPTH_PROFILES,
                  titles: Optional[Sequence[str]] = None, input_name: Optional[str] = None,
                  date: Optional[str] = None, name: str = "document", page: Optional[int] = 1) -> Tuple[str, Any]:
    """The pictures of a run's JSON document (korval run --json), as SVG
    text: (plan view, depth profiles), "" for one not asked for; the
    profiles' page ``page`` (1 and on), or for None a list of every page.
    Raises ValueError with the library's message for a document it refuses."""
    data = text.encode("utf-8") if isinstance(text, str) else bytes(text)
    options = _Options(titles, input_name, date, None, name)
    if page is None:
        # Every page, the document read once.
        pages: List[str] = []

        def each(_page: int, _count: int, svg: Any, length: int, _user: Any) -> int:
            pages.append(ctypes.string_at(svg, length).decode("utf-8", errors="replace"))
            return 0

        callback = _PAGE_FN(each)
        draw_all = _function("korval_draw_document_pages")
        free = _function("korval_drawing_free")
        drawing = DrawingStruct()
        try:
            code = draw_all(data, len(data), pictures, ctypes.byref(options.struct),
                            ctypes.cast(callback, ctypes.c_void_p), None, ctypes.byref(drawing))
            if code in (REFUSED, ARGUMENT):
                raise ValueError(_text(drawing.message).strip())
            if code != 0:
                raise PictureError("korval_draw_document_pages", code, _text(drawing.message).strip())
            return _text(drawing.plan), pages
        finally:
            free(ctypes.byref(drawing))
    draw = _function("korval_draw_document_page")
    plan, profiles = _draw_pages(draw, "korval_draw_document_page", (data, len(data)), pictures, page, options)
    return plan, profiles[0] if profiles else ""


def draw_map(run_handle: Any, map_handle: Any, titles: Optional[Sequence[str]], input_name: Optional[str],
             date: Union[None, str, _dt.datetime]) -> str:
    """The picture of a computed map (korval_draw_map), as SVG text."""
    options = _Options(titles, input_name, date, None, None)
    draw = _function("korval_draw_map")
    free = _function("korval_drawing_free")
    drawing = DrawingStruct()
    try:
        code = draw(run_handle, map_handle, ctypes.byref(options.struct), ctypes.byref(drawing))
        if code != 0:
            raise PictureError("korval_draw_map", code, _text(drawing.message).strip())
        return _text(drawing.plan)
    finally:
        free(ctypes.byref(drawing))


__all__ = ["draw_result", "draw_document", "draw_map", "report_html", "default_date", "PictureError"]
