"""A problem described in Python: the records of an input data file as
dataclasses, written as an input data file by Problem.to_text and read from
one by Problem.read (through the engine's own reader, so a file reads here
exactly as a run reads it).

Numbers are kept in the file's units: lengths in ft or m, pressures in ksf
or kPa, unit weights in lb/ft3 or kN/m3 as written, strains and slopes in
percent, 2:1 loads as total forces.
"""
from __future__ import annotations

import enum
import math
import numbers
import os
import struct
from dataclasses import dataclass, field
from decimal import Decimal
from fractions import Fraction
from typing import List, Optional, Sequence, Tuple, Union

from . import _run


class UnitSystem(enum.IntEnum):
    """The unit system of a problem."""

    US = 1  #: ft, ksf, lb/ft3, in
    SI = 2  #: m, kPa, kN/m3, mm


# ------------------------------------------------------- single precision
# The engine reads every real to the nearest float (32 bits). A value is
# written with the fewest digits that read back to the same float, so that
# a problem read from a file and written again reads the same.

def _f32(x: float) -> float:
    return struct.unpack("f", struct.pack("f", x))[0]


def _reads_as(text: str, value: float) -> bool:
    """Whether the decimal text rounds straight to the float value (as
    strtof does, without passing through a double)."""
    exact = Fraction(text)
    bits = struct.unpack("I", struct.pack("f", value))[0]
    lower = Fraction(struct.unpack("f", struct.pack("I", bits - 1))[0]) if bits & 0x7FFFFFFF else -Fraction(value)
    above = struct.unpack("f", struct.pack("I", bits + 1))[0]
    upper = Fraction(above) if math.isfinite(above) else 2 * Fraction(value) - lower
    v = Fraction(value)
    if value < 0:
        lower, upper = upper, lower
    low_mid, high_mid = (lower + v) / 2, (v + upper) / 2
    if low_mid < exact < high_mid:
        return True
    if exact in (low_mid, high_mid):
        return bits % 2 == 0  # a tie goes to the even float
    return False


def _midpoint_or_tiny(d: float) -> bool:
    """Whether the double d lies exactly halfway between two floats, or in
    the subnormal range: where rounding through d may differ from rounding
    the decimal straight to a float."""
    if d == 0.0:
        return False
    if abs(d) < 1.2e-38:
        return True
    m, _ = math.frexp(d)
    scaled = m * 2.0**25
    return scaled == int(scaled) and int(scaled) % 2 == 1


def _reads_back(text: str, value: float) -> bool:
    d = float(text)
    if _midpoint_or_tiny(d):
        return _reads_as(text, value)  # exact arithmetic where the double could mislead
    return _f32(d) == value


def real_text(value: float) -> str:
    """The shortest decimal text the engine reads as float(value)."""
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{value!r} is not a finite number")
    v = _f32(value)
    if not math.isfinite(v):
        raise ValueError(f"{value!r} is beyond single precision")
    if v == 0.0:
        return "-0.0" if math.copysign(1.0, v) < 0 else "0.0"
    for digits in range(1, 10):
        text = f"{v:.{digits}g}"
        if _reads_back(text, v):
            break
    if "e" in text and -5 <= int(text.split("e")[1]) <= 15:
        text = format(Decimal(text), "f")
    if "e" in text:
        mantissa, exponent = text.split("e")
        if "." not in mantissa:
            mantissa += ".0"
        return f"{mantissa}E{int(exponent)}"
    return text if "." in text else text + ".0"


def _percent_of(fraction: float) -> float:
    """A percent value p (a float) whose stored fraction float(p * 0.01f) is
    the given one, with the fewest digits: the inverse of the reader's
    conversion."""
    f = _f32(fraction)
    if f == 0.0:
        return f
    hundredth = _f32(0.01)
    start = _f32(f / hundredth)
    bits = struct.unpack("i", struct.pack("f", start))[0]
    best: Optional[Tuple[int, float, float]] = None
    for step in range(-6, 7):
        candidate = struct.unpack("f", struct.pack("i", bits + step))[0]
        if _f32(candidate * hundredth) != f:
            continue
        key = (len(real_text(candidate)), abs(step), candidate)
        if best is None or key < best:
            best = key
    return best[2] if best is not None else start


def _short(value: float) -> float:
    """The float(64) nearest the shortest decimal of a single-precision
    value: 0.3 rather than 0.30000001192092896; it writes and reads back as
    the same single-precision value."""
    return float(real_text(value))


# ------------------------------------------------------------- checking
# Every value is checked when a record is made and again when the problem
# is written (a field may have been changed in between): a value the file
# would hold differently from the object is refused, never written.

def _real(value: object, where: str) -> float:
    """value as a float, or TypeError/ValueError naming where it is."""
    if isinstance(value, bool) or not isinstance(value, (numbers.Real, Decimal)):
        raise TypeError(f"{where} = {value!r}: expected a real number, not a {type(value).__name__}")
    v = float(value)
    if not math.isfinite(v):
        raise ValueError(f"{where} = {value!r}: expected a finite number")
    if not math.isfinite(_f32(v)):
        raise ValueError(f"{where} = {value!r}: expected a number within single precision (below 3.4E38)")
    return v


def _integer(value: object, where: str) -> int:
    """value as an int of 32 bits, or TypeError/ValueError naming where it
    is; a real is taken only when it is a whole number."""
    if isinstance(value, bool):
        raise TypeError(f"{where} = {value!r}: expected an integer, not a bool")
    if isinstance(value, numbers.Integral):
        v = int(value)
    elif isinstance(value, (numbers.Real, Decimal)):
        f = float(value)
        if not (math.isfinite(f) and f.is_integer()):
            raise ValueError(f"{where} = {value!r}: expected an integer, not a fraction")
        v = int(f)
    else:
        raise TypeError(f"{where} = {value!r}: expected an integer, not a {type(value).__name__}")
    if not -2**31 <= v < 2**31:
        raise ValueError(f"{where} = {value!r}: expected an integer that fits 32 bits")
    return v


def _optional_integer(value: object, where: str) -> Optional[int]:
    return None if value is None else _integer(value, where)


def _fixed(text: object, width: int, where: str) -> str:
    """A text of at most width bytes on one line, or the error naming where
    it is."""
    if not isinstance(text, str):
        raise TypeError(f"{where} = {text!r}: expected a str, not a {type(text).__name__}")
    if any(c in text for c in "\r\n"):
        raise ValueError(f"{where} = {text!r} holds a line end: expected one line")
    if "\0" in text:
        raise ValueError(f"{where} = {text!r} holds a NUL character: expected printable text")
    if len(text.encode(_run.ENCODING, _run.ERRORS)) > width:
        raise ValueError(f"{where} = {text!r} is longer than its {width} characters")
    return text


def _units(value: object) -> Union["UnitSystem", int]:
    """The unit system from 1, 2, "us" or "si" (either case); another whole
    code is kept, as a file may hold it (it computes as U.S.)."""
    if isinstance(value, str):
        code = {"us": UnitSystem.US, "si": UnitSystem.SI}.get(value.lower())
        if code is None:
            raise ValueError(f"units = {value!r}: expected 1 or 'us' (U.S.), 2 or 'si' (S.I.)")
        return code
    try:
        v = _integer(value, "units")
    except (TypeError, ValueError) as error:
        raise type(error)(f"{error}; expected 1 or 'us' (U.S.), 2 or 'si' (S.I.)") from None
    try:
        return UnitSystem(v)
    except ValueError:
        return v


def _items(values: object, kinds: tuple, where: str) -> list:
    if isinstance(values, (str, bytes)) or not isinstance(values, (list, tuple)):
        raise TypeError(f"{where} = {values!r}: expected a list")
    names = " or ".join("korval." + k.__name__ for k in kinds)
    for i, item in enumerate(values):
        if not isinstance(item, kinds):
            raise TypeError(f"{where}[{i}] = {item!r}: expected a {names}, not a {type(item).__name__}")
    return list(values)


def _check_fields(record: object, where: str) -> None:
    """Checks every field of a record against its kind."""
    for name, kind in _KINDS[type(record)]:
        value = getattr(record, name)
        at = f"{where}.{name}"
        if kind == "real":
            _real(value, at)
        elif kind == "real?":
            if value is not None:
                _real(value, at)
        elif kind == "int":
            _integer(value, at)
        elif kind == "int?":
            _optional_integer(value, at)
        else:  # "text:WIDTH"
            _fixed(value, int(kind.split(":")[1]), at)


def _int_text(value: object, where: str) -> str:
    return str(_integer(value, where))


# ------------------------------------------------------------------ records

@dataclass
class Layer:
    """A soil layer, given by the depth of its bottom."""

    bottom_depth: float
    unit_weight: float  #: lb/ft3 (U.S.) or kN/m3 (S.I.), as written
    curve: int  #: position of its compressibility curve, 1-based
    thickness_factor: float = 1.0
    number: Optional[int] = None  #: printed only; default: the position

    def __post_init__(self) -> None:
        _check_fields(self, "Layer")


@dataclass
class Curve:
    """A compressibility curve: pairs of (strain in percent, pressure), 2 to
    48 of them (the library's capacity), or a single slope in percent (per log cycle when >= 0, per
    unit pressure when < 0)."""

    description: str = ""
    pairs: List[Tuple[float, float]] = field(default_factory=list)
    slope: Optional[float] = None
    label: Optional[int] = None  #: printed only; default: the position

    def __post_init__(self) -> None:
        self.pairs = _curve_pairs(self, "Curve")
        _check_fields(self, "Curve")


def _curve_pairs(curve: "Curve", where: str) -> List[Tuple[float, float]]:
    """The curve's pairs as (strain, pressure) floats, after checking that
    its form is one the file can say: a slope alone, or two pairs or more
    (a file's single pair is a slope)."""
    pairs = curve.pairs
    if isinstance(pairs, (str, bytes)) or not isinstance(pairs, (list, tuple)):
        raise TypeError(f"{where}.pairs = {pairs!r}: expected a list of (strain, pressure) pairs")
    out = []
    for k, pair in enumerate(pairs):
        if isinstance(pair, (str, bytes)) or not isinstance(pair, (list, tuple)) or len(pair) != 2:
            raise TypeError(f"{where}.pairs[{k}] = {pair!r}: expected a (strain, pressure) pair")
        out.append((_real(pair[0], f"{where}.pairs[{k}] strain"), _real(pair[1], f"{where}.pairs[{k}] pressure")))
    if curve.slope is None and len(out) < 2:
        raise ValueError(f"{where}: {len(out)} pair(s) and no slope: expected a slope or at least two pairs "
                         "(a single pair would be read as a slope)")
    if curve.slope is not None and out:
        raise ValueError(f"{where}: a slope and {len(out)} pairs: expected either a slope or pairs, not both")
    return out


@dataclass
class Point:
    """A settlement point; its settlement counts from start_layer down."""

    x: float
    y: float
    start_layer: int = 1
    number: Optional[int] = None  #: printed only; default: the position

    def __post_init__(self) -> None:
        _check_fields(self, "Point")


@dataclass
class Rectangle:
    """A uniformly loaded rectangle, possibly turned: slope is the tangent of
    the angle of the length_x sides to the X axis."""

    center_x: float
    center_y: float
    length_x: float
    length_y: float
    load: float  #: the net pressure
    elevation: float = 0.0  #: depth of the loaded level: 0.0 or a layer's bottom depth
    slope: float = 0.0
    id: str = ""  #: 4 characters at most
    shape_code: int = 1  #: any code but 2 and 3 computes as a rectangle; only 1 passes the checks

    def __post_init__(self) -> None:
        _check_fields(self, "Rectangle")
        _rectangle_code(self, "Rectangle")


def _rectangle_code(area: "Rectangle", where: str) -> None:
    # Code 2 is read as a circle, of the length_x as its diameter: written
    # so, the file would mean another area. (Code 3 and others are kept: a
    # file may hold them, and a run refuses 3 in this group with status 12.)
    if _integer(area.shape_code, f"{where}.shape_code") == 2:
        raise ValueError(f"{where}.shape_code = 2 means a circle: use korval.Circle(center_x, center_y, diameter, "
                         "load) for a circle, or shape code 1 for a rectangle")


@dataclass
class Circle:
    """A uniformly loaded circle."""

    center_x: float
    center_y: float
    diameter: float
    load: float  #: the net pressure
    elevation: float = 0.0  #: depth of the loaded level: 0.0 or a layer's bottom depth
    id: str = ""  #: 4 characters at most

    def __post_init__(self) -> None:
        _check_fields(self, "Circle")


@dataclass
class TwoToOneArea:
    """A rectangle whose total force spreads 2 vertical to 1 horizontal."""

    center_x: float
    center_y: float
    length_x: float
    length_y: float
    load: float  #: the total force: kip (ksf x ft2) or kN (kPa x m2)
    elevation: float = 0.0
    upper_depth: float = 0.0
    lower_depth: float = 0.0

    def __post_init__(self) -> None:
        _check_fields(self, "TwoToOneArea")


_KINDS = {
    Layer: (("bottom_depth", "real"), ("unit_weight", "real"), ("curve", "int"), ("thickness_factor", "real"),
            ("number", "int?")),
    Curve: (("description", "text:60"), ("slope", "real?"), ("label", "int?")),
    Point: (("x", "real"), ("y", "real"), ("start_layer", "int"), ("number", "int?")),
    Rectangle: (("center_x", "real"), ("center_y", "real"), ("length_x", "real"), ("length_y", "real"),
                ("load", "real"), ("elevation", "real"), ("slope", "real"), ("id", "text:4"), ("shape_code", "int")),
    Circle: (("center_x", "real"), ("center_y", "real"), ("diameter", "real"), ("load", "real"),
             ("elevation", "real"), ("id", "text:4")),
    TwoToOneArea: (("center_x", "real"), ("center_y", "real"), ("length_x", "real"), ("length_y", "real"),
                   ("load", "real"), ("elevation", "real"), ("upper_depth", "real"), ("lower_depth", "real")),
}


def _title(value: object) -> Tuple[str, str]:
    if isinstance(value, str):
        raise TypeError(f"title = {value!r}: expected a pair of lines, e.g. ({value!r}, '')")
    if not isinstance(value, (list, tuple)):
        raise TypeError(f"title = {value!r}: expected a pair of lines (line1, line2), not a {type(value).__name__}")
    if len(value) != 2:
        raise ValueError(f"title = {value!r}: expected a pair of lines (line1, line2), not {len(value)}")
    return (_fixed(value[0], 68, "title line 1"), _fixed(value[1], 68, "title line 2"))


@dataclass
class Problem:
    """One problem: everything an input data file holds.

    Examples
    --------
    The example square_footing.dat, built in Python:

    >>> p = Problem(title=("SQUARE SPREAD FOOTING 10 FT X 10 FT, 2 KSF, ON CLAY OVER SAND",
    ...                    "U.S. UNITS - SETTLEMENT UNDER THE CENTRE, EDGE AND CORNER"), units="us",
    ...             layers=[Layer(10.0, 120.0, 1), Layer(30.0, 125.0, 2)],
    ...             curves=[Curve("STIFF CLAY - LABORATORY CONSOLIDATION TEST, BORING B-1, 6 FT",
    ...                           pairs=[(0.0, 0.025), (0.2, 0.25), (0.6, 1.0), (2.0, 4.0), (4.5, 16.0)]),
    ...                     Curve("MEDIUM DENSE SAND - SLOPE OF F(%) VS LOG P FROM PLATE TESTS", slope=0.8)],
    ...             points=[Point(0.0, 0.0), Point(5.0, 0.0), Point(5.0, 5.0)],
    ...             areas=[Rectangle(0.0, 0.0, 10.0, 10.0, load=2.0, id="F1")])
    >>> korval.run(p).points[0].total_settlement
    1.1637...
    >>> Problem.read("examples/square_footing.dat").to_text() == p.to_text()
    True
    """

    title: Tuple[str, str] = ("", "")
    units: UnitSystem = UnitSystem.US
    layers: List[Layer] = field(default_factory=list)
    curves: List[Curve] = field(default_factory=list)
    points: List[Point] = field(default_factory=list)
    areas: List[Union[Rectangle, Circle]] = field(default_factory=list)
    two_to_one_areas: List[TwoToOneArea] = field(default_factory=list)
    spread_level: int = 1  #: where 2:1 spreading starts: 1 upper depth, 2 two thirds down, 3 lower depth

    def __post_init__(self) -> None:
        self.title = _title(self.title)
        self.units = _units(self.units)  # type: ignore[assignment]
        self._check()

    def _check(self) -> None:
        """Checks every record and field; raises TypeError or ValueError
        naming the first bad one, its value and what is expected."""
        _title(self.title)
        _units(self.units)
        for name, kinds in (("layers", (Layer,)), ("curves", (Curve,)), ("points", (Point,)),
                            ("areas", (Rectangle, Circle)), ("two_to_one_areas", (TwoToOneArea,))):
            for i, item in enumerate(_items(getattr(self, name), kinds, name)):
                _check_fields(item, f"{name}[{i}]")
                if isinstance(item, Curve):
                    _curve_pairs(item, f"{name}[{i}]")
                if isinstance(item, Rectangle):
                    _rectangle_code(item, f"{name}[{i}]")
        _integer(self.spread_level, "spread_level")

    # ------------------------------------------------------------- writing
    def to_text(self) -> str:
        """The input data file of the problem (LF line ends).

        Raises
        ------
        TypeError, ValueError
            A value the file would hold differently, named with its place:
            a text longer than its field or holding a line end or a NUL, a
            value that is not a finite number or not representable in single
            precision, an integer beyond 32 bits or not whole, a rectangle of
            shape code 2 (a circle's), a curve of one pair and no slope.
        """
        self._check()
        r = real_text
        lines = [self.title[0], self.title[1], _int_text(_units(self.units), "units"),
                 f"{len(self.layers)} {len(self.curves)} {len(self.points)} {len(self.areas)}"]
        for i, layer in enumerate(self.layers, 1):
            number = layer.number if layer.number is not None else i
            lines.append(f"{_int_text(number, 'layer number')} {r(layer.bottom_depth)} {r(layer.unit_weight)} "
                         f"{_int_text(layer.curve, 'curve')} {r(layer.thickness_factor)}")
        for i, curve in enumerate(self.curves, 1):
            label = curve.label if curve.label is not None else i
            count = 1 if curve.slope is not None else len(curve.pairs)
            lines.append(f"{_int_text(label, 'curve label')} {count}")
            lines.append(_fixed(curve.description, 60, f"curve {i}'s description"))
            if curve.slope is not None:
                lines.append(r(curve.slope))
            else:
                lines.extend(f"{r(s)} {r(p)}" for s, p in curve.pairs)
        for i, point in enumerate(self.points, 1):
            number = point.number if point.number is not None else i
            lines.append(f"{_int_text(number, 'point number')} {r(point.x)} {r(point.y)} "
                         f"{_int_text(point.start_layer, 'start layer')}")
        for i, area in enumerate(self.areas, 1):
            lines.append(_fixed(area.id, 4, f"area {i}'s identifier"))
            if isinstance(area, Circle):
                values = (area.center_x, area.center_y, area.diameter, 0.0, 0.0, area.load, area.elevation)
                code = 2
            elif isinstance(area, Rectangle):
                values = (area.center_x, area.center_y, area.length_x, area.length_y, area.slope, area.load,
                          area.elevation)
                code = area.shape_code
            else:
                raise TypeError(f"area {i} is a {type(area).__name__}; 2:1 areas go in two_to_one_areas")
            lines.append(" ".join([_int_text(code, "shape code")] + [r(v) for v in values]))
        lines.append(str(len(self.two_to_one_areas)))
        lines.append(_int_text(self.spread_level, "spread level"))
        for i, a in enumerate(self.two_to_one_areas, 1):
            values = (a.center_x, a.center_y, a.length_x, a.length_y, a.elevation, a.upper_depth, a.lower_depth,
                      a.load)
            lines.append(" ".join([str(i)] + [r(v) for v in values]))
        return "\n".join(lines) + "\n"

    def write(self, path: Union[str, "os.PathLike[str]"]) -> None:
        """Writes the input data file (CR LF line ends, as the engine writes
        its own files)."""
        with open(path, "w", encoding=_run.ENCODING, errors=_run.ERRORS, newline="\r\n") as f:
            f.write(self.to_text())

    # ------------------------------------------------------------- reading
    @classmethod
    def read(cls, path: Union[str, "os.PathLike[str]"]) -> "Problem":
        """Reads an input data file with the engine's reader.

        Raises
        ------
        InputError
            The file cannot be read as a run would read it (status 14).
        ValueError
            A curve declares more pairs than a problem holds (the library's
            capacity, 48).
        """
        return cls._from(_run.read_problem_data(path))

    @classmethod
    def from_text(cls, text: str, name: str = "input.dat") -> "Problem":
        """Reads the text of an input data file with the engine's reader."""
        return cls._from(_run.read_problem_data(text.encode(_run.ENCODING, _run.ERRORS), name))

    @classmethod
    def _from(cls, data: dict) -> "Problem":
        p = data["problem"]
        layers = [Layer(_short(s.bottom_depth), _short(s.unit_weight_as_written), s.curve, _short(s.thickness_factor),
                        s.layer_number)
                  for s in data["layers"]]
        curves = []
        most_pairs = _run.capacity("pairs_per_curve")
        for i, (c, pairs) in enumerate(data["curves"], 1):
            description = _run._text(c.description).rstrip(" ")
            if c.pair_count > most_pairs:
                raise ValueError(f"curve {i} declares {c.pair_count} pairs; a problem holds at most {most_pairs}")
            if c.pair_count < 2:
                curves.append(Curve(description, slope=_short(_percent_of(c.slope)), label=c.label))
            else:
                curves.append(Curve(description, [(_short(_percent_of(q.strain)), _short(q.pressure)) for q in pairs],
                                    label=c.label))
        points = [Point(_short(s.x), _short(s.y), s.start_layer, s.point_number) for s in data["points"]]
        areas: List[Union[Rectangle, Circle]] = []
        twos: List[TwoToOneArea] = []
        for a in data["areas"]:
            ident = _run._text(a.area_id).rstrip(" ")
            if a.group == 2:
                twos.append(TwoToOneArea(*(_short(v) for v in (a.center_x, a.center_y, a.length_x, a.length_y, a.load,
                                                       a.elevation, a.upper_depth, a.lower_depth))))
            elif a.shape_code == 2:
                areas.append(Circle(*(_short(v) for v in (a.center_x, a.center_y, a.length_x, a.load, a.elevation)), ident))
            else:
                areas.append(Rectangle(*(_short(v) for v in (a.center_x, a.center_y, a.length_x, a.length_y, a.load,
                                                    a.elevation, a.slope)), ident, a.shape_code))
        title = (_run._text(p.title_line1).rstrip(" "), _run._text(p.title_line2).rstrip(" "))
        return cls(title, p.unit_system, layers, curves, points, areas, twos, p.spread_level)
