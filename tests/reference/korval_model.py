#!/usr/bin/env python3
"""Reference model of one settlement run, written independently of the engine.

Given a job directory holding names.dat and the input data file it names,
the model writes the report, plot data and trace files exactly as a run of
the engine should, and the run's status.  It is used by the comparison test
(tests/test_reference_model.cpp) and to derive the expected files of the
end-to-end fixtures, which are then checked by hand.

Every single-precision operation is done in double precision and rounded to
float32 at once; for +, -, *, / and sqrt that gives the correctly rounded
float result.  log10f and atanf are correctly rounded, as the engine's are:
the C library's double-precision value when it lies clearly away from a
midpoint between two floats, else an exact decimal evaluation.

    korval_model.py JOBDIR [JOBDIR ...]

For each directory the model writes the output files named by its job file
and a file "model.status" holding the status.  The status alone is printed
for malformed input or a problem beyond the capacities (14); no texts are
modelled for that case.
"""
import ctypes
import math
import os
import re
import struct
import sys
import time
import traceback
from decimal import Decimal, localcontext
from fractions import Fraction

# ---------------------------------------------------------------- float32

_F = struct.Struct("f")


def f32(x):
    """x rounded to the nearest float32 (ties to even), overflow to infinity."""
    try:
        return _F.unpack(_F.pack(x))[0]
    except OverflowError:
        # Beyond the largest float by at least half an ulp: infinity.
        return math.copysign(math.inf, x)


def flt(x):
    """A C float constant such as 0.05f."""
    return f32(x)


_libc = ctypes.CDLL("libc.so.6")
_libc.strtof.restype = ctypes.c_float
_libc.strtof.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_char_p)]

# ------------------------------------------- correctly rounded float functions

_PI_DECIMAL = Decimal(
    "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899")


def _f32_ulp(f):
    """The spacing of float32 values at the magnitude of the float32 f."""
    if f == 0.0:
        return 2.0 ** -149
    _, e = math.frexp(f)
    return max(2.0 ** (e - 24), 2.0 ** -149)


def _f32_step(f, up):
    """The float32 next to the float32 f, upward or downward."""
    bits = struct.unpack("<i", struct.pack("<f", f))[0]
    if f == 0.0:
        return 2.0 ** -149 if up else -(2.0 ** -149)
    bits += 1 if (up == (f > 0.0)) else -1
    return struct.unpack("<f", struct.pack("<i", bits))[0]


def _nearest_f32_exact(value):
    """value (a Fraction) rounded to the nearest float32, or None when it lies
    too close to a midpoint between two float32 values to be sure. Going
    through a double can round twice, so the neighbours are checked too."""
    f = f32(float(value))
    if math.isinf(f):
        return f
    # The decimal value is within 1e-55 relative of the exact one.
    slack = abs(value) / (10 ** 55)
    for _ in range(2):
        below = (Fraction(f) + Fraction(_f32_step(f, False))) / 2
        above = (Fraction(f) + Fraction(_f32_step(f, True))) / 2
        if value > above:
            f = _f32_step(f, True)
        elif value < below:
            f = _f32_step(f, False)
        else:
            break
    if value - below <= slack or above - value <= slack:
        return None
    return f


def _rounded(y, exact, x, name):
    """y is the C library's double value of the function at x, within a few
    ulps of the exact value. When y lies farther than 2^-45 relative from
    every float32 midpoint, rounding it is correct; otherwise the exact
    decimal value decides."""
    f = f32(y)
    if math.isinf(f) or math.isnan(f) or y == 0.0:
        return f
    half = _f32_ulp(f) / 2
    distance = min(abs(y - (f - half)), abs(y - (f + half)))
    if distance > abs(y) * 2.0 ** -45:
        return f
    r = _nearest_f32_exact(Fraction(exact(x)))
    if r is None:
        raise ArithmeticError("%s(%r) lies on a float32 midpoint" % (name, x))
    return r


def _log10_decimal(x):
    with localcontext() as ctx:
        ctx.prec = 70
        return Decimal(x).log10()


def _atan_decimal(x):
    with localcontext() as ctx:
        ctx.prec = 70
        a = abs(Decimal(x))
        invert = a > 1
        if invert:
            a = 1 / a
        # atan(a) = 2 atan(a / (1 + sqrt(1 + a^2))) until a is small.
        halvings = 0
        while a > Decimal("0.05"):
            a = a / (1 + (1 + a * a).sqrt())
            halvings += 1
        total = Decimal(0)
        power = a
        a2 = a * a
        n = 1
        while True:
            term = power / n
            if term < Decimal(10) ** -75:
                break
            total = total + term if (n // 2) % 2 == 0 else total - term
            power *= a2
            n += 2
        result = total * (2 ** halvings)
        if invert:
            result = _PI_DECIMAL / 2 - result
        return -result if x < 0 else result


def log10f(x):
    """log10 of the float32 x rounded to the nearest float32."""
    if x != x or x < 0.0:
        return math.nan
    if x == 0.0:
        return -math.inf
    if math.isinf(x):
        return math.inf
    return _rounded(math.log10(x), _log10_decimal, x, "log10f")


def atanf(x):
    """atan of the float32 x rounded to the nearest float32."""
    if x != x:
        return math.nan
    if math.isinf(x):
        return math.copysign(f32(math.pi / 2), x)
    if x == 0.0:
        return x
    return _rounded(math.atan(x), _atan_decimal, x, "atanf")


def sqrtf(x):
    if x < 0 or x != x:
        return math.nan
    if x == math.inf:
        return x
    return f32(math.sqrt(x))


def fdiv(a, b):
    """IEEE division of two float32 values, rounded to float32."""
    if b == 0.0:
        if a == 0.0 or a != a:
            return math.nan
        neg = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
        return -math.inf if neg else math.inf
    try:
        return f32(a / b)
    except (OverflowError, ZeroDivisionError):
        return math.nan


def fmul(a, b):
    return f32(a * b)


def fadd(a, b):
    return f32(a + b)


def fsub(a, b):
    return f32(a - b)


def ddiv(a, b):
    """IEEE division in double precision."""
    if b == 0.0:
        if a == 0.0 or a != a:
            return math.nan
        neg = (math.copysign(1.0, a) < 0) != (math.copysign(1.0, b) < 0)
        return -math.inf if neg else math.inf
    return a / b


def dsqrt(x):
    if x < 0 or x != x:
        return math.nan
    return math.sqrt(x)


def trunc_whole(x):
    """Cut toward zero to a whole number, keeping the value a float."""
    if x != x or x in (math.inf, -math.inf):
        return x
    return float(math.trunc(x))


F005 = flt(0.05)
F1EM5 = flt(1.0e-5)
F1EM7 = flt(1.0e-7)
F1EM9 = flt(1.0e-9)
PI_F = flt(3.141593)
FOURPI_F = flt(12.56637)
GRAVITY_SI = flt(9.80665)
UNIT_WEIGHT_SI = flt(101.972)
PERCENT = flt(0.01)
F1E5 = flt(100000.0)

# ---------------------------------------------------------------- fields


def fmt_a(text, width):
    return text[:width].ljust(width)


def fmt_i(value, width, digits=0):
    s = str(abs(value)).rjust(digits, "0")
    if value < 0:
        s = "-" + s
    if len(s) > width:
        return "*" * width
    return s.rjust(width)


def fmt_f(value, width, decimals, scale=0):
    """Fw.d, with kP (scale) as an exact decimal shift."""
    if value != value or value in (math.inf, -math.inf):
        return "*" * width
    if scale == 0:
        s = "%.*f" % (decimals, value)
    else:
        s = "%.*f" % (decimals + scale, value)
        negative = s.startswith("-")
        shifted = Decimal(s.lstrip("-")).scaleb(scale)
        s = format(shifted, "." + str(decimals) + "f")
        if negative:
            s = "-" + s
    if len(s) > width:
        if s.startswith("0."):
            s = s[1:]
        elif s.startswith("-0."):
            s = "-" + s[2:]
    if len(s) > width:
        return "*" * width
    return s.rjust(width)


def free_int(value):
    return str(value).rjust(12)


def free_real(value):
    if value != value or value in (math.inf, -math.inf):
        return "*" * 15
    if value == 0.0:
        return "  0.0000000E+00"
    a = abs(value)
    if 0.1 <= a < 1.0e7:
        exponent = Decimal(a).adjusted()
        decimals = 6 - exponent
        s = "%.*f" % (decimals, value)
        if abs(Decimal(s)) >= Decimal(10) ** (exponent + 1):
            decimals -= 1
            s = "%.*f" % (decimals, value)
        if decimals == 0:
            s += "."
        return s.rjust(11) + "    "
    return ("%.7E" % value).rjust(15)


# ---------------------------------------------------------------- input


class InputError(Exception):
    pass


_INT = re.compile(r"[+-]?[0-9]+\Z")
_REAL = re.compile(r"[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?\Z")
_SEP = re.compile(r"[ \t,]+")


def parse_int(token):
    if not _INT.match(token):
        raise InputError("not an integer: " + token)
    v = int(token)
    if not -2**31 <= v < 2**31:
        raise InputError("integer out of range")
    return v


def parse_real(token):
    if not _REAL.match(token):
        raise InputError("not a real: " + token)
    return float(_libc.strtof(token.encode(), None))


def split_lines(data):
    """The lines of a file; one CR before each LF is dropped."""
    text = data.decode("latin-1")
    lines = text.split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return [line[:-1] if line.endswith("\r") else line for line in lines]


class Reader:
    def __init__(self, lines):
        self.lines = lines
        self.pos = 0

    def text(self, width):
        if self.pos >= len(self.lines):
            raise InputError("end of file")
        line = self.lines[self.pos]
        self.pos += 1
        return line[:width].ljust(width)

    def record(self, kinds):
        values = []
        while len(values) < len(kinds):
            if self.pos >= len(self.lines):
                raise InputError("end of file")
            line = self.lines[self.pos]
            self.pos += 1
            for token in _SEP.split(line.strip(" \t,")):
                if token == "":
                    continue
                kind = kinds[len(values)]
                values.append(parse_int(token) if kind == "I" else parse_real(token))
                if len(values) == len(kinds):
                    break
        return values


# ---------------------------------------------------------------- problem


class Problem:
    pass


def nearest_int(v):
    """Nearest integer, halves away from zero."""
    a = abs(v)
    whole = math.floor(a)
    r = whole + 1 if a - whole >= 0.5 else whole
    return int(-r if v < 0 else r)


def read_problem(pb, data, report, trace):
    """Fills pb from the input data file. Returns None, 11 or 12."""
    rd = Reader(split_lines(data))
    pb.title1 = rd.text(68)
    pb.title2 = rd.text(68)
    (pb.unit,) = rd.record("I")
    pb.layerCount, pb.curveCount, pb.pointCount, pb.areaCount = rd.record("IIII")
    nl = max(pb.layerCount, 0)
    nc = max(pb.curveCount, 0)
    npt = max(pb.pointCount, 0)
    na = max(pb.areaCount, 0)
    if nl > 31 or nc > 50 or npt > 150 or na > 150:
        raise InputError("capacity")
    pb.nl, pb.nc, pb.np, pb.na = nl, nc, npt, na
    si = pb.unit == 2
    pb.gravity = GRAVITY_SI if si else 1.0
    pb.scale = 1000.0 if si else 12.0

    pb.bottom = [0.0] * (nl + 1)
    pb.layers = []
    for i in range(1, nl + 1):
        number, bottom, weight, curve, factor = rd.record("IRRIR")
        if si:
            weight = fmul(weight, UNIT_WEIGHT_SI)
        if curve < 1 or curve > nc:
            raise InputError("curve index")
        pb.bottom[i] = bottom
        pb.layers.append((weight, curve, factor))

    pb.curves = [None]
    for j in range(1, nc + 1):
        label, pairs = rd.record("II")
        desc = rd.text(60)
        cv = Problem()
        cv.label, cv.pairs, cv.desc = label, pairs, desc
        cv.slope = 0.0
        cv.strain, cv.pressure = [None], [None]
        if pairs < 2:
            (slope,) = rd.record("R")
            cv.slope = fmul(slope, PERCENT)
        elif pairs > 48:
            return 11
        else:
            for _ in range(pairs):
                f, p = rd.record("RR")
                cv.strain.append(f)
                cv.pressure.append(p)
            cv.strain = [None] + [fmul(f, PERCENT) for f in cv.strain[1:]]
        pb.curves.append(cv)

    pb.points = []
    for _ in range(npt):
        number, x, y, start = rd.record("IRRI")
        if nl == 0 or start < 1 or start > nl:
            first = 0
        elif start == 1:
            first = 1
        else:
            first = nearest_int(fmul(2.0, pb.bottom[start - 1]))
        pb.points.append((number, x, y, start, first))

    pb.areas = []
    bad_shape, not_at_boundary = [], []
    for i in range(1, na + 1):
        ident = rd.text(4)
        shape, cx, cy, lx, ly, slope, load, elev = rd.record("IRRRRRRR")
        pb.areas.append(dict(id=ident, shape=shape, cx=cx, cy=cy, lx=lx, ly=ly,
                             slope=slope, load=load, elev=elev))
        if shape not in (1, 2):
            bad_shape.append(i)
        if not any(elev == pb.bottom[k] for k in range(0, nl + 1)):
            not_at_boundary.append(i)
    if bad_shape or not_at_boundary:
        listings = []
        if bad_shape:
            listings.append(area_listing(pb, bad_shape,
                                         "THE SHAPE IS INCORRECT FOR THESE LOADED AREAS:"))
        if not_at_boundary:
            listings.append(area_listing(pb, not_at_boundary,
                                         "THE FOLLOWING LOADED AREAS ARE NOT LOCATED AT A BOUNDARY LAYER:"))
        for listing in listings:
            report.extend(listing)
            trace.extend(listing)
        report.append("1")
        return 12

    (pb.twoCount,) = rd.record("I")
    (pb.spread,) = rd.record("I")
    nt = max(pb.twoCount, 0)
    if na + nt > 150:
        raise InputError("capacity")
    if nt > 0 and pb.spread not in (1, 2, 3):
        raise InputError("spread level")
    pb.nt = nt
    for _ in range(nt):
        _ignored, cx, cy, lx, ly, elev, upper, lower, load = rd.record("IRRRRRRRR")
        pb.areas.append(dict(id="    ", shape=3, cx=cx, cy=cy, lx=lx, ly=ly, slope=0.0,
                             load=load, elev=elev, upper=upper, lower=lower))
    return None


def area_listing(pb, positions, heading):
    lines = ["", "", "", "", " " * 12 + heading, ""]
    for start in range(0, len(positions), 10):
        ids = [pb.areas[i - 1]["id"] for i in positions[start:start + 10]]
        lead = " " * 10 if start == 0 else ""
        lines.append(lead + "  ".join(ids))
    return lines


# ---------------------------------------------------------------- profile


def strain_at_pressure(cv, p):
    """(strain, outcome) with outcome 0 inside, -1 below, +1 above."""
    if cv.pairs < 2:
        return 0.0, 0
    for k in range(1, cv.pairs + 1):
        diff = fsub(p, cv.pressure[k])
        if diff <= 0.0:
            if diff == 0.0:
                return cv.strain[k], 0
            if k == 1:
                return cv.strain[1], -1
            p1, f1, f2 = cv.pressure[k - 1], cv.strain[k - 1], cv.strain[k]
            q = fdiv(fsub(f2, f1), log10f(fdiv(cv.pressure[k], p1)))
            return fadd(f1, fmul(q, log10f(fdiv(p, p1)))), 0
    return cv.strain[cv.pairs], 1


def prepare_profile(pb):
    bottoms = [0.0]
    subs = []
    for i in range(1, pb.nl + 1):
        weight, curve, factor = pb.layers[i - 1]
        t_layer = fsub(pb.bottom[i], pb.bottom[i - 1])
        whole = trunc_whole(t_layer)
        frac = fsub(t_layer, whole)
        n = int(2 * whole + 1) if frac >= 0.5 else int(2 * whole)
        for _ in range(n):
            bottoms.append(fadd(bottoms[-1], 0.5))
            subs.append((weight, curve, factor))
            if len(subs) > 775:
                raise InputError("sublayers")
    ns = len(subs)
    pb.ns = ns
    pb.sub = [None]
    depth = []
    for m in range(1, ns + 1):
        s = Problem()
        s.top = bottoms[m - 1]
        s.bottom = bottoms[m]
        s.center = fmul(fadd(s.top, s.bottom), 0.5)
        s.thick = fsub(s.bottom, s.top)
        s.weight, s.curve, s.factor = subs[m - 1]
        pb.sub.append(s)
        depth.append(s.top)
        depth.append(s.center)
    depth.append(bottoms[ns])
    pb.depth = [None] + depth
    half = fmul(0.5, pb.gravity)
    acc = 0.0
    for m in range(1, ns + 1):
        s = pb.sub[m]
        h = fdiv(fmul(fmul(s.weight, half), s.thick), 1000.0)
        s.overburden = fadd(acc, h)
        acc = fadd(s.overburden, h)
    for m in range(1, ns + 1):
        s = pb.sub[m]
        s.initial = strain_at_pressure(pb.curves[s.curve], s.overburden)[0]


# ---------------------------------------------------------------- influence


def elliptic(phi, m):
    """(E, F) by the 13-node composite Weddle rule, double precision."""
    h = phi / 12.0
    h2 = 2.0 * h
    nodes = [0.0, h]
    for _ in range(5):
        nodes.append(nodes[-2] + h2)
        nodes.append(nodes[-2] + h2)
    nodes.append((((4.0 * h + h2) + h2) + h2) + h2)
    weights = (1.0, 5.0, 1.0, 6.0, 1.0, 5.0, 2.0, 5.0, 1.0, 6.0, 1.0, 5.0, 1.0)
    se = 0.0
    sf = 0.0
    for t, w in zip(nodes, weights):
        s = math.sin(t)
        g = dsqrt(1.0 - m * (s * s))
        se = se + w * g
        sf = sf + w * (1.0e35 if g == 0.0 else ddiv(1.0, g))
    factor = 0.30000001192092896 * h
    return factor * se, factor * sf


def corner_factor(m, n):
    mn2 = fmul(fadd(m, m), n)
    if mn2 < F1EM7:
        return 0.0
    m2 = fmul(m, m)
    n2 = fmul(n, n)
    v = fadd(fadd(1.0, m2), n2)
    p = fmul(m2, n2)
    a = fmul(mn2, sqrtf(v))
    t = atanf(fdiv(a, fsub(v, p)))
    if t < 0.0:
        t = fadd(t, PI_F)
    first = fdiv(fmul(a, fadd(v, 1.0)), fmul(fadd(p, v), v))
    return fdiv(fadd(first, t), FOURPI_F)


HALF_PI = 1.5707963267948966
PI = 3.141592653589793


def circle_factor(rf, rr, zf):
    big_r, r, z = float(rf), float(rr), float(zf)
    if r < 1.0e-6:
        q = ddiv(z * z, big_r * big_r + z * z)
        return f32(1.0 - q * dsqrt(q))
    d = big_r - r
    r1 = z if d == 0.0 else dsqrt(d * d + z * z)
    rs = big_r + r
    r2 = dsqrt(rs * rs + z * z)
    ratio = ddiv(r1, r2)
    mp = ratio * ratio
    m = 1.0 - mp
    e_c, k_c = elliptic(HALF_PI, m)
    if r1 < 1.0e-6 or z == r1:
        beta = HALF_PI
    else:
        s = ddiv(z, r1)
        beta = math.atan2(s, dsqrt(1.0 - s * s))
    e_b, f_b = elliptic(beta, mp)
    lam = k_c * e_b - (k_c - e_c) * f_b
    if d < 0.0:
        base = lam / PI
    elif d > 0.0:
        base = 1.0 - lam / PI
    else:
        base = 0.5
    if r1 < 1.0e-6:
        return f32(0.5)
    t = ddiv((z * z - big_r * big_r) + r * r, r2 * r1)
    t = t * z
    t = t * e_c
    t = ddiv(t, r1 * PI)
    return f32(base - t)


def spread_ratio(level, upper, lower, ly, lx, depth, cx, cy, x, y):
    if level == 1:
        d = fsub(depth, upper)
        if not d >= F1EM5:
            return 0.0
    elif level == 3:
        d = fsub(depth, lower)
        if not d >= F1EM5:
            return 0.0
    else:
        cc = fadd(upper, fdiv(fmul(2.0, fsub(lower, upper)), 3.0))
        whole = trunc_whole(cc)
        ref = fadd(whole, 0.5) if fsub(cc, whole) >= 0.5 else whole
        d = fsub(depth, ref)
        if not d >= -F1EM9:
            return 0.0
    if not (x <= fadd(cx, fmul(0.5, fadd(lx, d))) and x >= fadd(cx, fmul(0.5, fsub(-lx, d)))):
        return 0.0
    if not (y <= fadd(cy, fmul(0.5, fadd(ly, d))) and y >= fadd(cy, fmul(0.5, fsub(-ly, d)))):
        return 0.0
    return fdiv(1.0, fmul(fadd(d, ly), fadd(d, lx)))


# ---------------------------------------------------------------- stress


def truncated_increment(load, factor):
    t = trunc_whole(fmul(F1E5, factor))
    return fmul(fmul(F1EM5, load), t)


def distance(xa, ya, xb, yb):
    dx = fsub(xa, xb)
    dy = fsub(ya, yb)
    return sqrtf(fadd(fmul(dx, dx), fmul(dy, dy)))


def cut3(v):
    return fdiv(trunc_whole(fmul(1000.0, v)), 1000.0)


# Corner terms by case: the first two add, the last two subtract.
_CASE_TERMS = {
    9: ((1, 1), (1, 2), (2, 1), (2, 2)),
    1: ((1, 1), (1, 2), (2, 1), (2, 2)),
    8: ((2, 1), (2, 2), (1, 1), (1, 2)),
    2: ((1, 1), (2, 1), (1, 2), (2, 2)),
    5: ((1, 2), (2, 2), (1, 1), (2, 1)),
    3: ((1, 1), (2, 2), (1, 2), (2, 1)),
    7: ((1, 1), (2, 2), (1, 2), (2, 1)),
    4: ((1, 2), (2, 1), (1, 1), (2, 2)),
    6: ((1, 2), (2, 1), (1, 1), (2, 2)),
}


def rectangle_corners(a):
    slope = a["slope"]
    den = sqrtf(fadd(fmul(slope, slope), 1.0))
    cs = fdiv(1.0, den)
    sn = fdiv(slope, den)
    ha = fmul(0.5, a["lx"])
    hb = fmul(0.5, a["ly"])
    cx, cy = a["cx"], a["cy"]
    ac, bs, as_, bc = fmul(ha, cs), fmul(hb, sn), fmul(ha, sn), fmul(hb, cs)
    p1 = (fadd(fsub(cx, ac), bs), fsub(fsub(cy, as_), bc))
    p2 = (fadd(fadd(cx, ac), bs), fsub(fadd(cy, as_), bc))
    p3 = (fsub(fadd(cx, ac), bs), fadd(fadd(cy, as_), bc))
    p4 = (fsub(fsub(cx, ac), bs), fadd(fsub(cy, as_), bc))
    return p1, p2, p3, p4


def rectangle_geometry(a, corners, x, y):
    """(case, e1, e2, f1, f2) for the point (x, y)."""
    p1, p2, p3, p4 = corners
    slope = a["slope"]
    if slope == 0.0:
        e1 = abs(fsub(x, p1[0]))
        e2 = abs(fsub(p2[0], x))
        f1 = abs(fsub(y, p2[1]))
        f2 = abs(fsub(p3[1], y))
        ll = abs(fsub(p2[0], p1[0]))
        ww = abs(fsub(p1[1], p4[1]))
    else:
        p = fdiv(-1.0, slope)
        c1 = fsub(p1[1], fmul(p1[0], slope))
        c2 = fsub(p2[1], fmul(p2[0], p))
        c3 = fsub(y, fmul(x, p))
        c4 = fsub(y, fmul(x, slope))
        xf1 = fdiv(fsub(c1, c3), fsub(p, slope))
        yf1 = fadd(c1, fmul(slope, xf1))
        xf2 = fdiv(fsub(c2, c4), -fsub(p, slope))
        yf2 = fadd(c2, fmul(p, xf2))
        e1 = distance(p1[0], p1[1], xf1, yf1)
        e2 = distance(p2[0], p2[1], xf1, yf1)
        f1 = distance(p2[0], p2[1], xf2, yf2)
        f2 = distance(p3[0], p3[1], xf2, yf2)
        ll = distance(p1[0], p1[1], p2[0], p2[1])
        ww = distance(p1[0], p1[1], p4[0], p4[1])
    e1, e2, f1, f2, ll, ww = (cut3(v) for v in (e1, e2, f1, f2, ll, ww))
    within_x = abs(fadd(e1, fsub(e2, ll))) <= F005
    within_y = abs(fsub(f2, fsub(ww, f1))) <= F005
    beyond43 = abs(fadd(fsub(ww, f1), f2)) <= F005
    beyond12 = abs(fsub(fadd(ww, f1), f2)) <= F005
    beyond23 = abs(fsub(fadd(ll, e2), e1)) <= F005
    beyond14 = abs(fsub(e1, fsub(e2, ll))) <= F005
    if within_x and within_y:
        case = 9
    elif beyond43:
        case = 3 if beyond23 else (2 if within_x else 4)
    elif beyond12:
        case = 6 if beyond23 else (7 if beyond14 else 5)
    else:
        case = 8 if beyond14 else 1
    return case, (e1, e2), (f1, f2)


def compute_stress(pb, trace):
    nd = 2 * pb.ns + 1
    stress = [[0.0] * (nd + 1) for _ in range(pb.np + 1)]
    for i, a in enumerate(pb.areas, start=1):
        shape = a["shape"]
        if shape not in (2, 3):
            corners = rectangle_corners(a)
        for j in range(1, pb.np + 1):
            trace.append("     COMPUTING AREA" + fmt_i(i, 3) + " AT POINT" + fmt_i(j, 3))
            _, x, y, _, _ = pb.points[j - 1]
            row = stress[j]
            if shape == 2:
                big_r = fmul(0.5, a["lx"])
                r = distance(a["cx"], a["cy"], x, y)
                if abs(fsub(big_r, r)) < F1EM5:
                    r = big_r
                for k in range(1, nd + 1):
                    z = fsub(pb.depth[k], a["elev"])
                    if abs(z) < F1EM5:
                        z = 0.0
                    if z < 0.0:
                        continue
                    factor = circle_factor(big_r, r, z)
                    row[k] = fadd(row[k], truncated_increment(a["load"], factor))
            elif shape == 3:
                seen = False
                for k in range(1, nd + 1):
                    if fsub(pb.depth[k], a["elev"]) < F1EM5:
                        continue
                    ratio = spread_ratio(pb.spread, a["upper"], a["lower"], a["ly"], a["lx"],
                                         pb.depth[k], a["cx"], a["cy"], x, y)
                    value = fmul(a["load"], ratio)
                    if not seen and ratio > 0.0:
                        seen = True
                        value = 0.0
                    row[k] = fadd(row[k], value)
            else:
                case, es, fs = rectangle_geometry(a, corners, x, y)
                terms = _CASE_TERMS[case]
                plus = case == 9
                for k in range(1, nd + 1):
                    z = fsub(pb.depth[k], a["elev"])
                    if z < 0.0:
                        continue
                    vals = []
                    for ei, fi in terms:
                        e, f = es[ei - 1], fs[fi - 1]
                        if z == 0.0:
                            vals.append(0.25 if (e > F005 and f > F005) else 0.0)
                        else:
                            vals.append(corner_factor(fdiv(e, z), fdiv(f, z)))
                    if plus:
                        factor = fadd(fadd(fadd(vals[0], vals[1]), vals[2]), vals[3])
                    else:
                        factor = fsub(fsub(fadd(vals[0], vals[1]), vals[2]), vals[3])
                    row[k] = fadd(row[k], truncated_increment(a["load"], factor))
    pb.stress = stress


# ---------------------------------------------------------------- report


class Labels:
    def __init__(self, unit):
        si = unit == 2
        self.length = "M " if si else "FT"
        self.stress = "KPA" if si else "KSF"
        self.weight = " KG/M**3" if si else "LB/FT**3"
        self.weight1 = "MASS" if si else "UNIT"
        self.weight2 = "DENSITY" if si else "WEIGHT "
        self.settlement = "MILLIMETRES" if si else "INCHES     "
        self.total = "TOTAL(mm) " if si else "TOTAL(In.)"


MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]


def path_parts(name, cwd):
    """(drive, directory, base name, extension) of a file name."""
    full = name if name.startswith("/") else cwd.rstrip("/") + "/" + name
    parts = []
    for comp in full.split("/"):
        if comp in ("", "."):
            continue
        if comp == "..":
            if parts:
                parts.pop()
            continue
        parts.append(comp)
    full = "/" + "/".join(parts)
    if len(full) > 260:
        return "", "", "", ""
    directory = "/" + "/".join(parts[:-1]) + "/" if len(parts) > 1 else "/"
    last = parts[-1] if parts else ""
    dot = last.rfind(".")
    if dot >= 0:
        base, ext = last[:dot], last[dot:]
    else:
        base, ext = last, ""
    return "", directory[:256], base[:256], ext[:5]


def opening_block(job, cwd, when):
    eq = " " * 5 + "=" * 73
    dash = " " * 5 + "-" * 73
    lines = [eq, "",
             " " * 20 + "  KORVAL for Windows, Version " + fmt_a(job["version"], 12), "",
             " " * 20 + "User Number      : " + fmt_i(job["number"], 10), "",
             " " * 20 + "   A Program for Analysis of Foundation Settlement ",
             " " * 20 + "Settlement engine rewritten in modern C++",
             " " * 20 + "Free software; see LICENSE for the terms.",
             "", eq, "", "",
             " " * 5 + "Project description and notes:", "",
             " " * 5 + job["user1"].rstrip(" "),
             " " * 5 + job["user2"].rstrip(" "), ""]
    drive, directory, base, ext = path_parts(job["input"], cwd)
    lines.append(" " * 5 + "Path to file locations      : " + drive + directory)
    lines.append(" " * 5 + "Name of input data file     : " + base + ext)
    _, _, base, ext = path_parts(job["report"], cwd)
    lines.append(" " * 5 + "Name of output file         : " + base + ext)
    _, _, base, ext = path_parts(job["plot"], cwd)
    lines.append(" " * 5 + "Name of plot output file    : " + base + ext)
    lines += ["", dash, " " * 26 + "Time and Date of Analysis", dash, ""]
    tm = time.gmtime(when)
    lines.append(" " * 15 + "Date:  " + MONTHS[tm.tm_mon - 1] + " " + fmt_i(tm.tm_mday, 2, 2) + ", "
                 + fmt_i(tm.tm_year, 4) + " " * 5 + "Time:  " + fmt_i(tm.tm_hour, 2, 2) + ":"
                 + fmt_i(tm.tm_min, 2, 2) + ":" + fmt_i(tm.tm_sec, 2, 2))
    return lines


def title_block(pb):
    stars = " " * 18 + "*" * 42
    side = " " * 18 + "*" + " " * 40 + "*"
    return [stars, side, " " * 18 + "*     FOUNDATION SETTLEMENT ANALYSIS     *", side, stars,
            "", "", " " * 6 + pb.title1, " " * 8 + pb.title2, "", ""]


def header_a(pb):
    return ["\f"] + title_block(pb)


def header_b(pb):
    return ["\f", "1"] + title_block(pb)


def input_tables(pb, lab, report, plot):
    """Tables 1 to 5 (and the plot file's area section). Returns 13 or None."""
    r = report
    r += header_a(pb)
    r += [" " * 6 + "TABLE 1 - PROBLEM CONTROL PARAMETERS", "",
          " " * 11 + "COMPUTATION UNITS                   =" + fmt_i(pb.unit, 4),
          " " * 11 + "     1 = U.S. GRAVITATIONAL SYSTEM",
          " " * 11 + "     2 = S.I. ABSOLUTE SYSTEM",
          " " * 11 + "NUMBER OF SOIL LAYERS               =" + fmt_i(pb.layerCount, 4),
          " " * 11 + "NUMBER OF SOIL COMPRESSIBILITIES    =" + fmt_i(pb.curveCount, 4),
          " " * 11 + "NUMBER OF SETTLEMENT POINTS         =" + fmt_i(pb.pointCount, 4),
          " " * 11 + "NUMBER OF LOADED AREAS              =" + fmt_i(pb.areaCount, 4),
          "", "", "", "",
          " " * 6 + "TABLE 2 - SOIL AND LAYER INFORMATION", "",
          " " * 6 + "SOIL  DEPTH TO   LAYER   LAYER" + " " * 4 + lab.weight1 + " " * 3
          + "SOIL OVERBURDEN INIT VERTICAL",
          " " * 3 + "SUBLAYER  CENTER  THICKNESS" + " THICK." + " " * 2 + lab.weight2
          + " COMP  PRESSURE   STRAIN (F0)",
          " " * 7 + "NO." + " " * 5 + lab.length + " " * 8 + lab.length + " " * 4 + "FACTOR "
          + lab.weight + "  NO." + " " * 4 + lab.stress + " " * 11 + "%",
          ""]
    for m in range(1, pb.ns + 1):
        s = pb.sub[m]
        r.append(" " * 6 + fmt_i(m, 3) + fmt_f(s.center, 10, 2) + fmt_f(s.thick, 10, 2)
                 + fmt_f(s.factor, 7, 2) + fmt_f(s.weight, 10, 2) + fmt_i(s.curve, 4)
                 + fmt_f(s.overburden, 10, 3) + " " * 4 + fmt_f(s.initial, 8, 3, scale=2))

    later = False
    for start in range(1, pb.nc + 1, 7):
        r += header_a(pb)
        r.append(" " * 6 + "TABLE 3 - SOIL COMPRESSIBILITY SOURCE AND DATA" + ("(CONT)" if later else " " * 6))
        later = True
        r.append("")
        for j in range(start, min(start + 6, pb.nc) + 1):
            cv = pb.curves[j]
            r += ["", " " * 6 + "SOIL COMPRESSIBILITY NO." + fmt_i(cv.label, 3),
                  " " * 16 + cv.desc, ""]
            if cv.pairs < 2:
                v = fmul(cv.slope, 100.0)
                if v >= 0.0:
                    r.append(" " * 13 + "THE SLOPE OF THE F(%)-LOG P CURVE IS " + fmt_f(v, 6, 3))
                else:
                    r.append(" " * 13 + "THE SLOPE OF THE F(%)-P CURVE IS " + fmt_f(-v, 6, 3))
                r.append("")
            else:
                r += ["", "", " " * 6 + "     F              P", " " * 6 + "    (%)          " + lab.stress]
                for k in range(1, cv.pairs + 1):
                    r.append(" " * 6 + fmt_f(fmul(cv.strain[k], 100.0), 10, 3) + " " * 4
                             + fmt_f(cv.pressure[k], 10, 3))
                    if cv.pressure[k] == 0.0:
                        r += ["", "", "************ERROR**************",
                              "THE VERTICAL PRESSURE SHOULD BE GREATER THAN 0.0", "", ""]
                        return 13

    r += header_a(pb)
    r += [" " * 6 + "TABLE 4 - SETTLEMENT POINT DATA", "",
          " " * 6 + "POINT   POINT COORDINATES   LAYER",
          " " * 6 + " NO,       X          Y      NO.*",
          " " * 17 + lab.length + " " * 9 + lab.length, ""]
    for number, x, y, start, _ in pb.points:
        r.append(" " * 7 + fmt_i(number, 2) + " " * 3 + fmt_f(x, 8, 2) + " " * 2 + fmt_f(y, 8, 2)
                 + " " * 5 + fmt_i(start, 2))
    r += ["", " " * 6 + "* NUMBER OF SOIL LAYER AT WHICH SETTLEMENT COMPUTATION BEGINS"]

    if pb.na == 0:
        plot += ["LDS", free_int(0)]
    later = False
    for start in range(1, pb.na + 1, 136):
        last = min(start + 135, pb.na)
        r += header_b(pb)
        r += [" " * 6 + "TABLE 5 - LOADED AREA INFORMATION " + ("(CONT)" if later else " " * 6), ""]
        later = True
        r += [" " * 6 + "AREA AREA  LOADED AREA CENTER   AREA DIMEN.   AREA" + " " * 3 + "SUSTAINED   AREA",
              " " * 7 + "ID  SHAPE  X-COORD  Y-COORD   XLEN    YLEN  SLOPE    LOADING    ELEV",
              " " * 21 + lab.length + " " * 7 + lab.length + " " * 6 + lab.length + " " * 6 + lab.length
              + " " * 14 + lab.stress + " " * 7 + lab.length, ""]
        plot += ["LDS", free_int(last)]
        for i in range(start, last + 1):
            a = pb.areas[i - 1]
            values = (fmt_i(a["shape"], 3) + " " * 2 + fmt_f(a["cx"], 9, 2) + fmt_f(a["cy"], 9, 2)
                      + fmt_f(a["lx"], 7, 2) + fmt_f(a["ly"], 8, 2) + fmt_f(a["slope"], 7, 3) + " " * 4
                      + fmt_f(a["load"], 7, 3) + fmt_f(a["elev"], 8, 2))
            r.append(" " * 6 + fmt_a(a["id"], 4) + " " + values)
            plot += [fmt_a(a["id"], 4), " " + values]
    return None


def point_blocks(pb):
    return [list(range(s, min(s + 6, pb.np) + 1)) for s in range(1, pb.np + 1, 7)]


def sublayer_groups(pb):
    return [list(range(s, min(s + 17, pb.ns) + 1)) for s in range(1, pb.ns + 1, 18)]


def point_heading(pb, block):
    return " " * 7 + "POINT NO." + " " * 2 + "".join(" " * 6 + fmt_i(pb.points[j - 1][0], 2) for j in block)


def average_table(pb, lab, report):
    pb.avg = [[0.0] * (pb.ns + 1) for _ in range(pb.np + 1)]
    if pb.ns < 1 or pb.np < 1:
        return
    for i in range(1, pb.ns + 1):
        for j in range(1, pb.np + 1):
            if i < pb.points[j - 1][4]:
                pb.avg[j][i] = 0.0
            else:
                s = pb.stress[j]
                pb.avg[j][i] = fdiv(fadd(fadd(fmul(4.0, s[2 * i]), s[2 * i - 1]), s[2 * i + 1]), 6.0)
    later = False
    for block in point_blocks(pb):
        for group in sublayer_groups(pb):
            report += header_b(pb)
            report += [" " * 6 + "TABLE 6 = AVERAGE STRESS INCREASE " + ("(CONT)" if later else " " * 6), ""]
            later = True
            report += ["", " " * 6 + "SETTLEMENT", point_heading(pb, block), "",
                       " " * 8 + "DEPTH, " + lab.length + " " * 20 + "STRESS, " + lab.stress]
            for i in group:
                report.append("")
                report.append(" " * 8 + fmt_f(pb.depth[2 * i], 7, 2) + " " * 5
                              + "".join(fmt_f(pb.avg[j][i], 8, 3) for j in block))


def warning(kind, final, bound, curve):
    return ["", "", "*********** WARNING *************",
            " THE CALCULATED STRESS " + fmt_f(final, 10, 4),
            (" IS HIGHER THAN THE LARGEST PRESSURE" if kind > 0 else " IS SMALLER THAN THE SMALLEST PRESSURE")
            + fmt_f(bound, 10, 4),
            " ON THE SOIL COMPRESSIBILITY CURVE NUMBER" + fmt_i(curve, 5),
            " ADD NEW PRESSURE DATA.", ""]


def compute_settlements(pb, report, trace):
    pb.settle = [[0.0] * (pb.ns + 1) for _ in range(pb.np + 1)]
    pb.total = [0.0] * (pb.np + 1)
    for p in range(1, pb.np + 1):
        first = pb.points[p - 1][4]
        total = 0.0
        for s in range(max(1, first), pb.ns + 1):
            sub = pb.sub[s]
            dp = pb.avg[p][s]
            p0 = sub.overburden
            final = fadd(p0, dp)
            cv = pb.curves[sub.curve]
            if cv.pairs < 2:
                a = cv.slope
                if a >= 0.0:
                    v = fmul(a, log10f(fdiv(final, p0)))
                else:
                    v = fmul(abs(a), dp)
                v = fmul(fmul(fmul(v, sub.thick), sub.factor), pb.scale)
            else:
                strain, outcome = strain_at_pressure(cv, final)
                if outcome != 0:
                    bound = cv.pressure[cv.pairs] if outcome > 0 else cv.pressure[1]
                    block = warning(outcome, final, bound, sub.curve)
                    report += block
                    trace += block
                f0 = sub.initial
                v = fmul(fmul(fsub(strain, f0), sub.thick), sub.factor)
                v = fmul(fdiv(v, fsub(1.0, f0)), pb.scale)
            pb.settle[p][s] = v
            total = fadd(total, v)
        pb.total[p] = total


def settlement_table(pb, lab, report, plot):
    if pb.np <= 0:
        return
    later = False
    for block in point_blocks(pb):
        if pb.ns > 0:
            for group in sublayer_groups(pb):
                report += header_a(pb)
                report += [" " * 6 + "TABLE 7 - COMPUTED SETTLEMENT IN " + lab.settlement
                           + ("(CONT)" if later else " " * 6), "", ""]
                later = True
                report += [" " * 6 + "SETTLEMENT", point_heading(pb, block), "",
                           " " * 8 + "DEPTH, " + lab.length]
                for s in group:
                    report.append("")
                    report.append(" " * 8 + fmt_f(pb.sub[s].center, 7, 3) + " " * 5
                                  + "".join(fmt_f(pb.settle[j][s], 8, 3) for j in block))
        report.append("")
        report.append(" " * 10 + lab.total + "".join(fmt_f(pb.total[j], 8, 3) for j in block))
        for j in block:
            _, x, y, _, _ = pb.points[j - 1]
            plot.append("# " + fmt_i(j, 2))
            plot.append(free_real(x) + free_real(y) + free_real(pb.total[j]))


# ---------------------------------------------------------------- run


def read_job(directory):
    with open(os.path.join(directory, "names.dat"), "rb") as f:
        lines = split_lines(f.read())
    if len(lines) < 8:
        raise InputError("job file")
    token = _SEP.split(lines[3].strip(" \t,"))[0] if lines[3].strip(" \t,") else ""
    return dict(version=lines[0][:12].ljust(12), user1=lines[1][:256], user2=lines[2][:256],
                number=parse_int(token), input=lines[4][:255].rstrip(" "),
                report=lines[5][:255].rstrip(" "), plot=lines[6][:255].rstrip(" "),
                trace=lines[7][:255].rstrip(" "))


def run(directory, when):
    """Runs the job in directory. Returns (status, report, plot, trace); the
    three file contents are None for a file the run does not write."""
    job = read_job(directory)
    report = opening_block(job, os.path.abspath(directory), when)
    plot, trace = [], []
    with open(os.path.join(directory, job["input"]), "rb") as f:
        data = f.read()
    pb = Problem()
    status = read_problem(pb, data, report, trace)
    if status == 11:
        return 11, report, None, None
    if status == 12:
        return 12, report, None, trace
    prepare_profile(pb)
    lab = Labels(pb.unit)
    if input_tables(pb, lab, report, plot) == 13:
        return 13, report, None, None
    compute_stress(pb, trace)
    average_table(pb, lab, report)
    compute_settlements(pb, report, trace)
    plot.append(free_int(pb.np))
    settlement_table(pb, lab, report, plot)
    plot.append("END")
    report.append("\f")
    return 0, report, plot, trace if trace else None


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))


def run_directory(directory, when):
    try:
        status, report, plot, trace = run(directory, when)
    except (InputError, OSError):
        status = 14
    except Exception:
        # A fault of the model itself: reported for this directory alone.
        traceback.print_exc()
        status = -1
    if status >= 0 and status != 14:
        job = read_job(directory)
        for name, lines in ((job["report"], report), (job["plot"], plot), (job["trace"], trace)):
            path = os.path.join(directory, name)
            if lines is not None:
                write_lines(path, lines)
            elif not os.path.exists(path):
                open(path, "wb").close()
    with open(os.path.join(directory, "model.status"), "w") as f:
        f.write("%d\n" % status)
    return status


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = int(epoch) if epoch else int(time.time())
    for directory in argv[1:]:
        status = run_directory(directory, when)
        print("%s %d" % (directory, status))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
