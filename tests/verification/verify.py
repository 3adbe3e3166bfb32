#!/usr/bin/env python3
"""Writes or checks docs/verification.md: textbook problems run through the engine.

Every problem below is run through the real shared library (KORVAL2020_DLL)
the way a host runs it: a temporary directory holding names.dat and the
input data file, IKORVAL(4, 0), then the report and the plot data file are
read.  Each expected value is worked here, in double precision, from closed
forms and hand calculations that do not use the engine; the engine's
printed value stands next to it with the difference and the tolerance.

    verify.py --library LIB --check docs/verification.md   (the test: exit 1 on
        a value outside its tolerance or a document that differs)
    verify.py --library LIB --write docs/verification.md   (regenerate)

Standard library only.
"""
import argparse
import ctypes
import math
import os
import shutil
import sys
import tempfile

# ------------------------------------------------------------------ engine


class Engine:
    """The legacy entry point, called as a host calls it."""

    def __init__(self, path):
        self.library = ctypes.CDLL(os.path.abspath(path))
        self.entry = self.library.IKORVAL
        self.entry.argtypes = [ctypes.c_int32, ctypes.c_int32]
        self.entry.restype = ctypes.c_int32

    def run(self, input_text):
        """Runs one input data file; returns (status, report text, plot text)."""
        work = tempfile.mkdtemp(prefix="korval-verify-")
        try:
            with open(os.path.join(work, "problem.dat"), "w", newline="") as f:
                f.write(input_text.replace("\n", "\r\n"))
            with open(os.path.join(work, "names.dat"), "w", newline="") as f:
                f.write("\r\n".join(["verification", "", "", "0", "problem.dat",
                                     "problem.rpt", "problem.plt", "problem.trc"]) + "\r\n")
            previous = os.getcwd()
            # The engine echoes the input to the console (standard output): keep it out of ours.
            sys.stdout.flush()
            saved = os.dup(1)
            quiet = os.open(os.devnull, os.O_WRONLY)
            os.dup2(quiet, 1)
            os.chdir(work)
            try:
                status = self.entry(4, 0)
            finally:
                os.chdir(previous)
                os.dup2(saved, 1)
                os.close(saved)
                os.close(quiet)
            texts = []
            for name in ("problem.rpt", "problem.plt"):
                path = os.path.join(work, name)
                with open(path, "r", newline="") as f:
                    texts.append(f.read().replace("\r\n", "\n"))
            return status, texts[0], texts[1]
        finally:
            shutil.rmtree(work, ignore_errors=True)


class Results:
    """The numbers of one run as the report and the plot data file print them.

    table6[(position, depth)] and table7[(position, depth)] hold the printed
    text of a sublayer's value for the point at that position (1 = first
    point of the input); total[position] is the plot file's total settlement;
    table2[sublayer] the printed fields of a row of Table 2 (number, centre,
    thickness, thickness factor, unit weight, curve, overburden, initial strain).
    """

    def __init__(self, report, plot):
        self.table6, self.table7, self.table7_total, self.total = {}, {}, {}, {}
        self.table2 = {}
        in_table2 = False
        for line in report.split("\n"):
            if "TABLE 2 - SOIL AND LAYER INFORMATION" in line:
                in_table2 = True
            elif in_table2 and line.startswith("\f"):
                in_table2 = False
            elif in_table2:
                fields = line.split()
                if len(fields) == 8 and fields[0].isdigit():
                    self.table2[int(fields[0])] = fields
        # Points stand seven to a block of pages; a block starts again at the top
        # of the profile, so a depth that does not grow starts the next block.
        table, block, last_depth = None, 0, None
        for line in report.split("\n"):
            if "TABLE 6 = AVERAGE STRESS INCREASE" in line or "TABLE 7 - COMPUTED SETTLEMENT" in line:
                if table is None or ("TABLE 6" in line) != (table is self.table6):
                    block, last_depth = 0, None
                table = self.table6 if "TABLE 6" in line else self.table7
            elif line.startswith("          TOTAL") and table is self.table7:
                for i in range(7):
                    field = line[20 + 8 * i:28 + 8 * i]
                    if field.strip():
                        self.table7_total[block * 7 + i + 1] = field.strip()
            elif table is not None and len(line) >= 28 and line[:8] == " " * 8 and _is_number(line[8:15]):
                depth = round(float(line[8:15]), 3)
                if last_depth is not None and depth <= last_depth:
                    block += 1
                last_depth = depth
                for i in range(7):
                    field = line[20 + 8 * i:28 + 8 * i]
                    if field.strip():
                        table[(block * 7 + i + 1, depth)] = field.strip()
        lines = plot.split("\n")
        i, listed = 0, 0
        while lines[i] == "LDS":  # the loaded areas: blocks of a cumulative count and two records an area
            last = int(lines[i + 1])
            i += 2 + 2 * (last - listed)
            listed = last
        count = int(lines[i])
        for k in range(count):
            values = lines[i + 2 + 2 * k]
            self.total[k + 1] = values[30:45].strip()


def _is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False



# ------------------------------------------------------------ closed forms


def newmark_corner(m, n):
    """Boussinesq factor under the corner of a loaded rectangle, m = B/z, n = L/z
    (Newmark 1935; Fadum's chart tabulates it).  The arctangent lies in 0 to pi."""
    if m <= 0.0 or n <= 0.0:
        return 0.0
    v = 1.0 + m * m + n * n
    p = m * m * n * n
    a = 2.0 * m * n * math.sqrt(v)
    return (a * (v + 1.0) / ((v + p) * v) + math.atan2(a, v - p)) / (4.0 * math.pi)


def rectangle_factor(x1, x2, y1, y2, x, y, z):
    """Factor at (x, y), depth z, of the rectangle [x1, x2] x [y1, y2] with sides
    parallel to the axes: four signed corner rectangles that meet at the point."""
    if z == 0.0:  # the limit from below: the share of the angle round the point that is loaded
        def share(a, b, t):
            return 1.0 if a < t < b else (0.5 if t in (a, b) else 0.0)
        return share(x1, x2, x) * share(y1, y2, y)

    def corner(dx, dy):
        sign = (1.0 if dx > 0 else -1.0) * (1.0 if dy > 0 else -1.0)
        return sign * newmark_corner(abs(dx) / z, abs(dy) / z)

    return corner(x2 - x, y2 - y) - corner(x1 - x, y2 - y) - corner(x2 - x, y1 - y) + corner(x1 - x, y1 - y)


def circle_axis_factor(radius, z):
    """Factor on the axis of a loaded circle: 1 - (z^2 / (R^2 + z^2))^(3/2)."""
    return 1.0 - (z * z / (radius * radius + z * z)) ** 1.5


def _simpson(f, a, b, intervals):
    h = (b - a) / intervals
    total = f(a) + f(b)
    for k in range(1, intervals):
        total += (4.0 if k % 2 else 2.0) * f(a + k * h)
    return total * h / 3.0


def circle_factor(radius, r, z, intervals=4000):
    """Factor at horizontal distance r from the centre of a loaded circle, depth z.

    Boussinesq's point load integrated over the circle in polar coordinates
    about the point (Newmark's way): along a ray from the point the loaded
    length from s1 to s2 gives g(s1) - g(s2), g(s) = z^3 / (s^2 + z^2)^(3/2);
    the rays are integrated numerically (Simpson, many intervals, double
    precision).  On the axis the closed form is used."""
    if z == 0.0:
        return 1.0 if r < radius else (0.5 if r == radius else 0.0)
    if r == 0.0:
        return circle_axis_factor(radius, z)

    def g(s):
        return z ** 3 / (s * s + z * z) ** 1.5

    if r <= radius:
        # Rays in every direction theta leave the circle at s2; symmetric about theta = 0.
        def ray(theta):
            s2 = -r * math.cos(theta) + math.sqrt(max(0.0, radius * radius - (r * math.sin(theta)) ** 2))
            return 1.0 - g(s2)
        if r == radius:  # the rays with cos(theta) >= 0 carry no load; split at the kink
            return 2.0 * _simpson(ray, math.pi / 2.0, math.pi, intervals) / (2.0 * math.pi)
        return 2.0 * _simpson(ray, 0.0, math.pi, intervals) / (2.0 * math.pi)

    # Outside: the rays towards the centre within +-asin(R/r) cross the circle from
    # s1 to s2; sin(phi) = (R/r) sin(psi) takes the square-root ends away.
    def ray(psi):
        phi = math.asin(radius / r * math.sin(psi))
        half_chord = radius * math.cos(psi)
        s1 = r * math.cos(phi) - half_chord
        s2 = r * math.cos(phi) + half_chord
        return (g(s1) - g(s2)) * radius / r * math.cos(psi) / math.cos(phi)

    return 2.0 * _simpson(ray, 0.0, math.pi / 2.0, intervals) / (2.0 * math.pi)


def circle_factor_with_weddle_rule(radius, r, z):
    """The closed form of the circle (Heuman's Lambda function) with its elliptic
    integrals taken by a fixed 13-point composite Weddle rule, as the engine takes
    them.  Used only to size a tolerance: its difference from circle_factor is the
    error of that rule, which grows near the rim at shallow depth, where the
    integrand of K(m) peaks sharply."""
    def integrals(phi, m):
        h = phi / 12.0
        weights = (1, 5, 1, 6, 1, 5, 2, 5, 1, 6, 1, 5, 1)
        e = f = 0.0
        for j, w in enumerate(weights):
            g = math.sqrt(1.0 - m * math.sin(j * h) ** 2)
            e += w * g
            f += w * (1.0 / g if g != 0.0 else 1.0e35)
        return 0.3 * h * e, 0.3 * h * f

    d = radius - r
    r1 = z if d == 0.0 else math.sqrt(d * d + z * z)
    r2 = math.sqrt((radius + r) ** 2 + z * z)
    m_comp = (r1 / r2) ** 2
    e_complete, k_complete = integrals(math.pi / 2.0, 1.0 - m_comp)
    beta = math.pi / 2.0 if r1 < 1.0e-6 or z == r1 else math.asin(z / r1)
    e_beta, f_beta = integrals(beta, m_comp)
    lam = k_complete * e_beta - (k_complete - e_complete) * f_beta
    base = lam / math.pi if d < 0.0 else (1.0 - lam / math.pi if d > 0.0 else 0.5)
    return base - z * ((z * z - radius * radius + r * r) / (r2 * r1)) * e_complete / (r1 * math.pi)


def two_to_one_stress(force, length_x, length_y, d):
    """The 2:1 method: the force spread over (B + d)(L + d) at depth d below the
    level where spreading starts."""
    return force / ((length_x + d) * (length_y + d))


def simpson_mean(values):
    """Mean over a sublayer from its top, centre and bottom values (Simpson)."""
    top, centre, bottom = values
    return (4.0 * centre + top + bottom) / 6.0


def si_overburden(unit_weight_kn, depth):
    """Overburden of a uniform layer in the S.I. system: the unit weight (kN/m3)
    is held as a mass density (x 101.972 kg/m3) and times g = 9.80665 gives
    back a weight: 101.972 x 9.80665 / 1000 = 0.99999871 of the unit weight."""
    return unit_weight_kn * 101.972 * 9.80665 * depth / 1000.0


# ------------------------------------------------------------- the manual

TRUNC = 1.0e-5  # the engine keeps five decimals of every influence factor, cut toward zero
FLOAT_FACTOR = 2.0e-6  # single-precision evaluation of one influence factor, of the load
FLOAT_REL = 1.0e-5  # single-precision sums over up to some 60 sublayers, of the value


class Line:
    """One checked value: the engine may differ from the expected value by down to
    -below and up to +above (the cut of the factors only ever lowers a value)."""

    def __init__(self, problem, quantity, expected, engine_text, tolerance, why):
        self.problem, self.quantity, self.expected = problem, quantity, expected
        self.below, self.above = tolerance
        self.engine_text, self.why = engine_text, why
        self.engine = float(engine_text)
        self.difference = self.engine - expected
        self.ok = -self.below <= self.difference <= self.above

    def share(self):
        """The difference as a share of the tolerance on its side."""
        return self.difference / (self.above if self.difference >= 0 else -self.below)


def plot_half_unit(text):
    """Half a unit of the last digit of a value in the plot file's free layout
    (seven significant digits, or eight in the exponent form)."""
    if "E" in text:
        mantissa, exponent = text.split("E")
        return 0.5 * 10.0 ** (int(exponent) - len(mantissa.split(".")[1]))
    return 0.5 * 10.0 ** (-len(text.split(".")[1]))


def fmt(value, decimals):
    text = f"{value:.{decimals}f}"
    return "0." + "0" * decimals if text == "-0." + "0" * decimals else text


def line_table(lines, decimals):
    rows = ["| Quantity | Expected | Engine | Difference | Tolerance | Why this tolerance |",
            "|---|---:|---:|---:|---:|---|"]
    for l in lines:
        flag = "" if l.ok else " **OUT**"
        rows.append(f"| {l.quantity} | {fmt(l.expected, decimals)} | {l.engine_text} | "
                    f"{fmt(l.difference, decimals)}{flag} | -{fmt(l.below, decimals)} / +{fmt(l.above, decimals)} | {l.why} |")
    return "\n".join(rows)


def stress_tolerance(loads, extra=0.0):
    """Table 6 value: each area's factor is cut to five decimals (the value is low
    by up to load x 1e-5), evaluated in single precision, printed to 3 decimals."""
    both = sum(q * FLOAT_FACTOR for q in loads) + 0.0005 + extra
    return (sum(q * TRUNC for q in loads) + both, both)


def stress_why(loads):
    parts = " + ".join(f"{q:g}" for q in loads)
    if len(loads) > 1:
        parts = f"({parts})"
    return f"below: {parts} x 1e-5 cut; both sides: {parts} x 2e-6 single precision, 0.0005 printing"


def input_block(text):
    return "```\n" + text.rstrip("\n") + "\n```"


class Manual:
    def __init__(self, engine):
        self.engine = engine
        self.sections = []
        self.lines = []

    def run(self, text):
        status, report, plot = self.engine.run(text)
        if status != 0:
            raise SystemExit(f"verify: the engine returned status {status} for:\n{text}")
        return Results(report, plot)

    def add(self, lines):
        self.lines.extend(lines)
        return lines

    # -------------------------------------------------------------- problems

    def rectangle(self):
        q = 500.0
        text = """RECTANGLE 20.5 M X 41 M, 500 KPA AT THE SURFACE
STRESS UNDER A CORNER AND UNDER THE CENTRE
2
1 1 2 1
1 30.0 18.0 1 1.0
1 1
ANY CURVE: THE STRESS TABLE IS CHECKED
-0.1
1 0.0 0.0 1
2 10.25 20.5 1
A1
1 10.25 20.5 20.5 41.0 0.0 500.0 0.0
0
1
"""
        res = self.run(text)
        lines = []
        for position, name, (xp, yp) in ((1, "corner", (0.0, 0.0)), (2, "centre", (10.25, 20.5))):
            for depth in (0.25, 2.25, 5.25, 10.25, 20.25, 29.75):
                values = [q * rectangle_factor(0.0, 20.5, 0.0, 41.0, xp, yp, z) for z in (depth - 0.25, depth, depth + 0.25)]
                lines.append(Line("rectangle", f"{name}, z = {depth:g} m", simpson_mean(values),
                                  res.table6[(position, depth)], stress_tolerance([q]), stress_why([q])))
        self.add(lines)
        mc, nc = 20.5 / 10.25, 41.0 / 10.25
        self.sections.append(f"""## 1. Rectangle: under a corner and under the centre

A flexible rectangle 20.5 m by 41 m carries 500 kPa at the surface. Point 1
stands under a corner, point 2 under the centre.

The expected stress is Newmark's closed form of the Boussinesq solution
under the corner of a rectangle B by L at depth z, with m = B/z and n = L/z:

    I(m, n) = 1/(4 pi) [ 2mn sqrt(V) (V + 1) / ((V + m^2 n^2) V) + arctan(2mn sqrt(V) / (V - m^2 n^2)) ],
    V = m^2 + n^2 + 1, the arctangent taken between 0 and pi,

the values that Fadum's chart tabulates. Under the centre the rectangle is
four corner rectangles 10.25 m by 20.5 m. At z = 10.25 m the corner has
m = {mc:g}, n = {nc:g}: I = {newmark_corner(mc, nc):.6f}; the centre has four times
I(1, 2) = {newmark_corner(1.0, 2.0):.6f}, that is {4 * newmark_corner(1.0, 2.0):.6f}.

Table 6 prints the mean stress over each 0.5 m sublayer, formed from the
stresses at its top, centre and bottom as (top + 4 centre + bottom)/6. The
expected value is that mean of the closed-form stresses, worked in double
precision; the printed value, 500 times the factor with three decimals,
shows the factor in steps of 0.000002. The engine keeps five decimals of each factor, cut toward
zero, so its values may lie below the closed form by up to 500 x 1e-5 =
0.005 kPa, never above it by more than the rounding. At the surface (the
top of the first sublayer) the closed form tends to the whole load inside
the area, half of it under a side and a quarter under a corner; the engine
gives these values there.

{input_block(text)}

{line_table(lines, 4)}
""")

    def circle(self):
        q, radius = 500.0, 10.25
        text = """CIRCLE 20.5 M ACROSS, 500 KPA AT THE SURFACE
STRESS UNDER THE CENTRE, INSIDE, AT THE EDGE AND OUTSIDE
2
1 1 6 1
1 30.0 18.0 1 1.0
1 1
ANY CURVE: THE STRESS TABLE IS CHECKED
-0.1
1 0.0 0.0 1
2 5.125 0.0 1
3 10.25 0.0 1
4 0.0 20.5 1
5 10.0 0.0 1
6 10.5 0.0 1
C1
2 0.0 0.0 20.5 0.0 0.0 500.0 0.0
0
1
"""
        res = self.run(text)
        lines = []
        points = ((1, "centre, r = 0", 0.0), (2, "r = R/2", 5.125), (3, "edge, r = R", 10.25), (4, "outside, r = 2R", 20.5))
        for position, name, r in points:
            for depth in (0.25, 5.25, 10.25, 20.25):
                values = [q * circle_factor(radius, r, z) for z in (depth - 0.25, depth, depth + 0.25)]
                lines.append(Line("circle", f"{name}, z = {depth:g} m", simpson_mean(values),
                                  res.table6[(position, depth)], stress_tolerance([q]), stress_why([q])))
        rim_lines = []
        for position, name, r in ((5, "r = 10.0 m, 0.25 m inside the rim", 10.0),
                                  (6, "r = 10.5 m, 0.25 m outside the rim", 10.5)):
            for depth in (0.75, 1.25, 2.25, 10.25):
                zs = (depth - 0.25, depth, depth + 0.25)
                values = [q * circle_factor(radius, r, z) for z in zs]
                rule = simpson_mean([q * circle_factor_with_weddle_rule(radius, r, z) for z in zs]) - simpson_mean(values)
                below, above = stress_tolerance([q])
                side = "below" if rule < 0.0 else "above"
                rim_lines.append(Line("circle", f"{name}, z = {depth:g} m", simpson_mean(values),
                                      res.table6[(position, depth)],
                                      (below + max(0.0, -rule), above + max(0.0, rule)),
                                      stress_why([q]) + f"; {side}: {abs(rule):.4f} the 13-point rule's error"))
        self.add(lines + rim_lines)
        # Spangler (1951), influence values for a uniformly loaded circle of radius a.
        published = {0.5: (0.911, 0.840, 0.418, 0.060, 0.010),
                     1.0: (0.646, 0.560, 0.335, 0.125, 0.043),
                     2.0: (0.284, 0.258, 0.194, 0.127, 0.073)}
        rows = ["| z/a | r/a = 0 | 0.5 | 1.0 | 1.5 | 2.0 |", "|---:|---:|---:|---:|---:|---:|"]
        spangler_worst = 0.0
        for za, values in published.items():
            cells = []
            for ra, value in zip((0.0, 0.5, 1.0, 1.5, 2.0), values):
                exact = circle_axis_factor(1.0, za) if ra == 0.0 else circle_factor(1.0, ra, za)
                cells.append(f"{value:.3f} / {exact:.4f}")
                spangler_worst = max(spangler_worst, abs(exact - value))
            rows.append(f"| {za:g} | " + " | ".join(cells) + " |")
        spangler_table = "Published / integral:\n\n" + "\n".join(rows)
        self.sections.append(f"""## 2. Circle: on the axis, inside, at the edge and outside

A flexible circle of radius R = 10.25 m carries 500 kPa at the surface;
points 1 to 4 stand at r = 0, R/2, R and 2R from its centre, points 5 and
6 just inside and just outside the rim.

On the axis the closed form is I = 1 - (z^2 / (R^2 + z^2))^(3/2); at z = R
it gives 1 - 2^(-3/2) = {circle_axis_factor(1.0, 1.0):.6f}. Off the axis the expected
factor is Boussinesq's point load integrated over the circle in polar
coordinates about the point (the integral behind Newmark's chart): along a
ray from the point the loaded stretch from s1 to s2 contributes g(s1) -
g(s2), with g(s) = z^3 / (s^2 + z^2)^(3/2), and the rays are summed by
Simpson's rule with 4000 intervals in double precision. On the axis the
integration gives {circle_factor(1.0, 1e-12, 1.0):.6f} at z = R, as the closed form does. Against
the influence values that textbooks reprint from Spangler (1951), three
decimals read from charts, it agrees within {spangler_worst:.4f}:

{spangler_table}

The engine evaluates the circle in closed form with elliptic integrals; the
tolerance is the same as for the rectangle (five decimals of the factor,
single precision, printing).

{input_block(text)}

{line_table(lines, 4)}

**Near the rim at shallow depth.** The engine takes its elliptic integrals
by a fixed 13-point rule (two Weddle panels). The integrand of K(m) peaks
ever more sharply as the point nears the rim and the surface, and there
the rule loses accuracy: points 5 and 6, 0.25 m inside and outside the
rim, are off by up to {max(abs(l.difference) for l in rim_lines):.3f} kPa ({max(abs(l.difference) for l in rim_lines) / q:.1e} of the load), low
inside the rim and high outside it, against 0.005 kPa for the cut of the
factor elsewhere. The error fades with depth and away from the rim. For
these lines the tolerance adds, on its side, the error of that rule, found by
evaluating the same closed form once with the 13-point rule and once
exactly (the integration above); the expected value is still the exact
one.

{line_table(rim_lines, 4)}
""")

    def two_to_one(self):
        force, bx, ly = 3000.0, 2.0, 3.0
        runs = (
            (1, 0.0, 0.0, 0.0, "spreading starts at the upper depth, 0 m"),
            (2, 0.0, 11.5, 7.5, "two thirds of the way from 0 to 11.5 m is 7.67 m, cut down to a multiple of 0.5: 7.5 m"),
            (3, 1.0, 4.0, 4.0, "spreading starts at the lower depth, 4 m"),
        )
        points = ((1, "centre", 0.0, 0.0), (2, "x = 2.5 m", 2.5, 0.0))
        all_lines, texts = [], []
        for level, upper, lower, reference, note in runs:
            text = f"""2:1 METHOD: 3000 KN ON 2 M X 3 M, SPREAD LEVEL {level}
{note.upper()[:68]}
2
1 1 2 0
1 20.0 18.0 1 1.0
1 1
ANY CURVE: THE STRESS TABLE IS CHECKED
-0.1
1 0.0 0.0 1
2 2.5 0.0 1
1
{level}
1 0.0 0.0 2.0 3.0 0.0 {upper:g} {lower:g} 3000.0
"""
            texts.append(text)
            res = self.run(text)
            depths = sorted({reference + 0.25, reference + 0.75, reference + 3.25, reference + 8.25} & {k * 0.5 + 0.25 for k in range(40)})
            for position, name, xp, yp in points:
                for depth in depths:
                    first = None  # the first depth point with a share of the load receives nothing
                    # depth points, every 0.25 m from the surface down to the bottom of the sublayer
                    grid = [k * 0.25 for k in range(int(round((depth + 0.25) / 0.25)) + 1)]
                    stress = {}
                    for z in grid:
                        d = z - reference
                        qualifies = d >= -1e-9 if level == 2 else d >= 1e-5
                        inside = qualifies and abs(xp) <= 0.5 * (bx + d) and abs(yp) <= 0.5 * (ly + d)
                        value = two_to_one_stress(force, bx, ly, d) if inside else 0.0
                        if z < 1e-5:
                            value = 0.0  # the loaded level itself
                        elif inside and first is None:
                            first = z
                            value = 0.0
                        stress[z] = value
                    values = [stress[depth - 0.25], stress[depth], stress[depth + 0.25]]
                    line = Line("2:1 method", f"level {level}, {name}, z = {depth:g} m", simpson_mean(values),
                                res.table6[(position, depth)], (max(values) * FLOAT_REL + 0.0005,) * 2,
                                "1e-5 of the stress, single precision; 0.0005 printing (nothing is cut)")
                    all_lines.append(line)
        self.add(all_lines)
        worked = two_to_one_stress(force, bx, ly, 3.25)
        self.sections.append(f"""## 3. The 2:1 method by hand

An area 2 m by 3 m carries a total force of 3000 kN (500 kPa over its
footprint). Below the depth where spreading starts, the force spreads one
horizontal to two vertical on every side, so at a depth d below that level
the stress is 3000 / ((2 + d)(3 + d)) over a rectangle (2 + d) by (3 + d)
and nothing outside it. At d = 3.25 m: 3000 / (5.25 x 6.25) =
{worked:.4f} kPa. Point 1 stands under the centre; point 2 at x = 2.5 m,
outside the footprint, enters the widened rectangle once (2 + d)/2 >= 2.5,
that is from d = 3 m.

Two rules of the engine enter the hand calculation: the mean over a
sublayer is (top + 4 centre + bottom)/6 as for every area, and the first
depth point (counting from the top, every 0.25 m) at which the area's share
is positive receives nothing. So the sublayer that holds that first point
shows less than the 2:1 stress: with level 1, z = 0.25 m under the centre
(only the bottom's 3000 / (2.5 x 3.5), a sixth of it) and z = 3.25 m at
x = 2.5 m (the top, at d = 3 m, gets nothing). The three runs differ only
in the spread level, which sets where spreading starts: level 1 at the
upper depth, level 3 at the lower depth, level 2 at two thirds of the way
down, cut down to a multiple of 0.5. The stress is not cut to five
decimals here; the tolerance covers single precision and printing only.

{input_block(texts[0])}

Runs 2 and 3 change the title, the spread level (line 12) and the two depths
of the area (the 7th and 8th values of the last line): level 2 with 0 and
11.5 m, level 3 with 1 and 4 m.

{line_table(all_lines, 4)}
""")

    def clay(self):
        # A normally consolidated clay under a wide fill: the textbook problem.
        gamma_sand, gamma_clay = 18.0, 9.0
        cc, e0, q = 0.30, 1.00, 100.0
        clay_top = 2.0
        centres = [k * 0.5 + 0.25 for k in range(12)]
        clay_centres = [z for z in centres if z > clay_top]

        def overburden(z):
            if z <= clay_top:
                return si_overburden(gamma_sand, z)
            return si_overburden(gamma_sand, clay_top) + si_overburden(gamma_clay, z - clay_top)

        p_mid = overburden(4.0)
        textbook_p_mid = gamma_sand * 2.0 + gamma_clay * 2.0
        slope_percent = 100.0 * cc / (1.0 + e0)
        # The same clay as a tabulated curve: the e - log p line through e0 at the
        # mid-layer pressure, as strains from the specimen's height at 10 kPa.
        p_ref = 10.0
        e_ref = e0 + cc * math.log10(textbook_p_mid / p_ref)
        per_cycle = 100.0 * cc / (1.0 + e_ref)
        consistent_pairs = [(round(per_cycle * k, 5), p_ref * 10 ** k) for k in range(3)]
        naive_pairs = [(round(slope_percent * k, 5), p_ref * 10 ** k) for k in range(3)]

        def curve_lines(pairs):
            return "\n".join(f"{f:.5f} {p:g}" for f, p in pairs)

        head = """CLAY 4 M THICK UNDER 2 M OF SAND, WIDE FILL OF 100 KPA
{title2}
2
2 2 1 1
1 2.0 18.0 1 1.0                SAND ABOVE THE WATER TABLE
2 6.0 9.0 2 1.0                 CLAY, BUOYANT UNIT WEIGHT
1 1
SAND: TAKEN AS INCOMPRESSIBLE
0.0
"""
        tail = """1 0.0 0.0 1
FILL
2 0.0 0.0 20000.0 0.0 0.0 100.0 0.0
0
1
"""
        curve_consistent = f"2 3\nCLAY: STRAIN FROM E = {e_ref:.4f} AT 10 KPA\n{curve_lines(consistent_pairs)}"
        curve_naive = f"2 3\nCLAY: 15 % PER CYCLE FROM 10 KPA\n{curve_lines(naive_pairs)}"
        text_slope = head.format(title2="CC 0.30, E0 1.00: SLOPE 15 % PER LOG CYCLE") + \
            f"2 1\nCLAY: CC/(1+E0) = 0.30/2.00\n{slope_percent:g}\n" + tail
        text_curve = head.format(title2="THE SAME CLAY AS A TABULATED CURVE FROM THE E-LOG P LINE") + \
            curve_consistent + "\n" + tail
        text_naive = head.format(title2="A CURVE OF CC/(1+E0) PER CYCLE FROM 10 KPA: WRONG") + \
            curve_naive + "\n" + tail

        def strain(pairs, p):
            fs = [f / 100.0 for f, _ in pairs]
            ps = [pp for _, pp in pairs]
            for k in range(len(ps)):
                if p <= ps[k]:
                    if k == 0:
                        return fs[0]
                    return fs[k - 1] + (fs[k] - fs[k - 1]) / math.log10(ps[k] / ps[k - 1]) * math.log10(p / ps[k - 1])
            return fs[-1]

        delta = q * circle_axis_factor(10000.0, 1.0)  # a circle 20 km across: the fill's whole load

        def settle_slope(dp):
            return sum(slope_percent / 100.0 * math.log10((overburden(z) + dp) / overburden(z)) * 0.5 * 1000.0
                       for z in clay_centres)

        def rows_curve(pairs, dp):
            rows = []
            for z in clay_centres:
                p0, p1 = overburden(z), overburden(z) + dp
                f0, f1 = strain(pairs, p0), strain(pairs, p1)
                rows.append((z, p0, p1, f0, f1, (f1 - f0) * 500.0, (f1 - f0) / (1.0 - f0) * 500.0))
            return rows

        # The fill's factor is 1 to within 1e-10; the cut to five decimals could lower
        # the stress by 100 x 1e-5 = 0.001 kPa: the tolerance takes that in.
        low = delta - q * TRUNC
        results = {}
        lines = []
        for key, text, label in (("slope", text_slope, "slope form, 15 % per cycle"),
                                 ("curve", text_curve, "tabulated, from the e-log p line"),
                                 ("naive", text_naive, "tabulated, 15 % per cycle from 10 kPa")):
            res = self.run(text)
            results[key] = res
            if key == "slope":
                expected, lowest = settle_slope(delta), settle_slope(low)
            else:
                pairs = consistent_pairs if key == "curve" else naive_pairs
                expected = sum(r[6] for r in rows_curve(pairs, delta))
                lowest = sum(r[6] for r in rows_curve(pairs, low))
            both = FLOAT_REL * expected + plot_half_unit(res.total[1])
            lines.append(Line("clay layer", f"total, {label} (mm)", expected, res.total[1],
                              (expected - lowest + both, both),
                              f"below: {expected - lowest:.4f} if the fill's factor were cut to 0.99999; "
                              "both sides: 1e-5 of the value, single precision; printing"))
        self.add(lines)
        curve_rows = rows_curve(consistent_pairs, delta)
        sub_lines = []
        for z, p0, p1, f0, f1, plain, referred in curve_rows:
            cut = (f1 - strain(consistent_pairs, p1 - q * TRUNC)) / (1.0 - f0) * 500.0
            both = FLOAT_REL * referred + 0.0005
            sub_lines.append(Line("clay layer", f"sublayer at z = {z:g} m, tabulated (mm)", referred,
                                  results["curve"].table7[(1, z)], (cut + both, both),
                                  f"below: {cut:.4f} if the fill's factor were cut; both sides: 1e-5 of the value,"
                                  " single precision; 0.0005 printing"))
        self.add(sub_lines)
        textbook = slope_percent / 100.0 * 4000.0 * math.log10((textbook_p_mid + q) / textbook_p_mid)
        slope_total = lines[0].expected
        plain_total = sum(r[5] for r in curve_rows)
        naive_total = lines[2].expected
        table = ["| z (m) | P0 (kPa) | P0 + dP (kPa) | F0 (%) | F (%) | (F - F0) H (mm) | (F - F0) H / (1 - F0) (mm) | e at P0 | Cc H log(P/P0) / (1 + e) (mm) |",
                 "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
        for z, p0, p1, f0, f1, plain, referred in curve_rows:
            e_here = e0 - cc * math.log10(p0 / textbook_p_mid)
            direct = cc / (1.0 + e_here) * 500.0 * math.log10(p1 / p0)
            table.append(f"| {z:g} | {p0:.3f} | {p1:.3f} | {100 * f0:.4f} | {100 * f1:.4f} | {plain:.3f} | {referred:.3f} | {e_here:.4f} | {direct:.3f} |")
        self.sections.append(f"""## 4. One-dimensional settlement of a clay layer from Cc and e0

The textbook problem: 2 m of sand (18 kN/m3, above the water table) over
4 m of normally consolidated clay (buoyant unit weight 9 kN/m3, the water
table at the top of the clay), Cc = 0.30, e0 = 1.00 at the middle of the
clay, loaded by a fill of 100 kPa of great extent. The sand is taken as
incompressible (a slope of 0) so that only the clay settles.

The fill is a circle 20 km across: at these depths its factor is 1 to
within 1e-10, so every sublayer carries the whole 100 kPa, as in the
one-dimensional problem. The overburden at a depth is the sum of the unit
weights times the thicknesses above it; the S.I. unit weight is held as a
mass density (x 101.972) and multiplied by g = 9.80665 again, which gives
0.99999871 of the unit weight: at the middle of the clay {p_mid:.4f} kPa
instead of {textbook_p_mid:g}.

**The textbook answer in one step** (the middle of the layer):
0.30 / 2.00 x 4000 mm x log10(154 / 54) = {textbook:.2f} mm. The engine
works the layer in eight sublayers of 0.5 m, each with its own overburden;
the hand calculation below does the same, which gives more, because the
logarithm is steeper at the top of the layer where the overburden is small.

**Slope form.** Cc / (1 + e0) = 0.15 is a slope of 15 % strain per log
cycle. Each sublayer settles 0.15 x log10((P0 + dP) / P0) x 0.5 m; the sum
over the eight sublayers is {slope_total:.4f} mm.

**Tabulated form.** A tabulated curve gives the strain F against the
pressure P; the engine takes the strain F0 at the sublayer's overburden and
F at the final pressure, and the sublayer settles

    (F - F0) x H / (1 - F0),

that is, the strain change is referred to the height the sublayer has after
its initial strain F0: the curve's strains count from the height of the
specimen at the first pressure of the curve, the sublayer's 0.5 m is its
height now. A curve that keeps to this is the e-log p line written as
strains from a reference state: e = e0 - Cc log10(P / 54) passes e_ref =
{e_ref:.6f} at 10 kPa, and F = (e_ref - e) / (1 + e_ref) = Cc / (1 + e_ref)
x log10(P / 10) = {per_cycle:.5f} % per log cycle from 10 kPa. Then (F - F0) / (1
- F0) = (e(P0) - e) / (1 + e(P0)) exactly: each sublayer settles as the
textbook formula with the void ratio that its own overburden gives on the
same line. The table shows it sublayer by sublayer (the strains as written
in the input, rounded to 5 decimals of a percent):

{chr(10).join(table)}

Without the division by 1 - F0 the sum would be {plain_total:.3f} mm; with it,
{lines[1].expected:.3f} mm, which is also the sum of the last column. The slope
form keeps e0 = 1.00 for every sublayer, the tabulated curve lets e follow
the overburden: the tabulated answer is {100 * (1 - lines[1].expected / slope_total):.2f} % below the slope form's.

**The mistake to avoid.** A curve of 15 % per cycle from 10 kPa (the slope
form's Cc / (1 + e0) written as strains) counts its strains from the
specimen at 10 kPa, and the engine divides by 1 - F0, with F0 from
{100 * strain(naive_pairs, overburden(clay_centres[0])):.1f} % to {100 * strain(naive_pairs, overburden(clay_centres[-1])):.1f} % here: it gives {naive_total:.3f} mm,
{100 * (naive_total / slope_total - 1):.1f} % above the slope form. The strain per cycle of a
tabulated curve is Cc / (1 + e) with the void ratio at the curve's first
pressure, not at the layer's.

Slope form:

{input_block(text_slope)}

The tabulated runs differ only in the second title line and in curve 2:

```
{curve_consistent}
```

```
{curve_naive}
```

Totals from the plot data file (7 significant digits), sublayers of the
tabulated run from Table 7 (3 decimals):

{line_table(lines + sub_lines, 4)}
""")

    def footing(self):
        q, half = 4.0, 5.0
        slope_percent, gamma = 1.0, 120.0
        centres = [k * 0.5 + 0.25 for k in range(40)]
        text = """SQUARE FOOTING 10 FT X 10 FT, 4 KSF, ON SAND
SETTLEMENT UNDER THE CENTRE, THE EDGE, THE CORNER AND OUTSIDE
1
1 1 5 1
1 20.0 120.0 1 1.0
1 1
SAND: 1 % STRAIN PER LOG CYCLE
1.0
1 0.0 0.0 1
2 5.0 0.0 1
3 5.0 5.0 1
4 10.0 0.0 1
5 15.0 5.0 1
F1
1 0.0 0.0 10.0 10.0 0.0 4.0 0.0
0
1
"""
        res = self.run(text)
        lines = []

        def settlement(xp, yp, cut):
            total = 0.0
            for zc in centres:
                values = [max(0.0, q * rectangle_factor(-half, half, -half, half, xp, yp, z) - cut) for z in (zc - 0.25, zc, zc + 0.25)]
                dp = simpson_mean(values)
                p0 = gamma * zc / 1000.0
                total += slope_percent / 100.0 * math.log10((p0 + dp) / p0) * 0.5 * 12.0
            return total

        for position, name, (xp, yp) in ((1, "centre", (0.0, 0.0)), (2, "edge, middle of a side", (5.0, 0.0)),
                                          (3, "corner", (5.0, 5.0)), (4, "outside, 5 ft beyond the edge", (10.0, 0.0)),
                                          (5, "outside, off the corner", (15.0, 5.0))):
            expected = settlement(xp, yp, 0.0)
            lowest = settlement(xp, yp, q * TRUNC)
            both = FLOAT_REL * expected + plot_half_unit(res.total[position])
            lines.append(Line("footing", f"{name} (in.)", expected, res.total[position],
                              (expected - lowest + both, both),
                              f"below: {expected - lowest:.6f} from the factors cut; both sides: 1e-5 of the value,"
                              " single precision; printing"))
        self.add(lines)
        self.sections.append(f"""## 5. Settlement under, at the edge of and outside a footing

A square footing 10 ft by 10 ft carries 4 ksf at the surface of 20 ft of
sand (120 lb/ft3) whose strain grows by 1 % per log cycle of pressure
(U.S. units: settlements in inches). The points stand under the centre, at
the middle of a side, at a corner, 5 ft outside a side and off a corner
(15 ft, 5 ft).

By hand: for each of the 40 sublayers, the overburden at its centre is
120 x z / 1000 ksf; the stress increase is the mean (top + 4 centre +
bottom)/6 of the closed-form stresses (Section 1). A point outside the
footing takes the corner rectangles that reach the footing's far sides and
subtracts those that reach its near sides (Section 1's signed sum: under
the point at x = 10 ft, a rectangle 15 ft by 5 ft less one 5 ft by 5 ft, on
both sides of the axis). Each sublayer settles 0.01 x log10((P0 + dP) / P0)
x 0.5 ft x 12 in/ft, and the point's settlement is the sum.

The cut of every factor to five decimals lowers every stress by up to
4 x 1e-5 ksf; the hand calculation repeated with every stress lowered so
gives the first term of each tolerance.

{input_block(text)}

Totals from the plot data file:

{line_table(lines, 7)}
""")

    def rotated(self):
        q = 500.0
        c, s = 0.8, 0.6  # slope 0.75: the lengthX sides at 36.87 degrees
        local_points = ((2.0, 1.0), (6.0, 3.0), (-5.0, 0.0))
        global_points = [(u * c - v * s, u * s + v * c) for u, v in local_points]
        point_lines = "\n".join(f"{i + 1} {x:g} {y:g} 1" for i, (x, y) in enumerate(global_points))
        turned_lines = "\n".join(f"{i + 1} {u:g} {v:g} 1" for i, (u, v) in enumerate(local_points))
        template = """RECTANGLE 8 M X 4 M, 500 KPA, {title}
{title2}
2
1 1 3 1
1 20.0 18.0 1 1.0
1 1
ANY CURVE: THE STRESS TABLE IS CHECKED
-0.1
{points}
R1
1 0.0 0.0 8.0 4.0 {slope} 500.0 0.0
0
1
"""
        text_rot = template.format(title="TURNED: SLOPE 0.75", title2="SIDES AT ARCTAN 0.75 = 36.87 DEGREES TO THE X AXIS",
                                   points=point_lines, slope="0.75")
        text_par = template.format(title="SIDES ALONG THE AXES", title2="THE SAME POINTS TURNED BACK BY 36.87 DEGREES",
                                   points=turned_lines, slope="0.0")
        rot, par = self.run(text_rot), self.run(text_par)
        lines = []
        for i, (u, v) in enumerate(local_points):
            for depth in (0.25, 2.25, 6.25):
                zs = (depth - 0.25, depth, depth + 0.25)
                expected = simpson_mean([q * rectangle_factor(-4.0, 4.0, -2.0, 2.0, u, v, z) for z in zs])
                # The distances from the point to the four side lines are cut to three
                # decimals; turned, they are computed in single precision and may land
                # just below the exact value and lose 0.001.  Move each side line in turn
                # 0.001 towards the point and add up the changes.
                sides = [-4.0, 4.0, -2.0, 2.0]
                sens = 0.0
                for k, towards in ((0, u), (1, u), (2, v), (3, v)):
                    moved = list(sides)
                    moved[k] += 0.001 if towards > sides[k] else -0.001
                    shifted = simpson_mean([q * rectangle_factor(*moved, u, v, z) for z in zs])
                    sens += abs(shifted - expected)
                name = f"({u:g}, {v:g}) local, z = {depth:g} m"
                lines.append(Line("rotated rectangle", name + ", sides along the axes", expected,
                                  par.table6[(i + 1, depth)], stress_tolerance([q]), stress_why([q])))
                lines.append(Line("rotated rectangle", name + ", turned", expected, rot.table6[(i + 1, depth)],
                                  stress_tolerance([q], sens),
                                  stress_why([q]) + f", {sens:.4f} distances cut to 0.001"))
        self.add(lines)
        pts = ", ".join(f"({x:g}, {y:g})" for x, y in global_points)
        self.sections.append(f"""## 6. A turned rectangle against the same rectangle with the point turned

A rectangle 8 m by 4 m centred at the origin carries 500 kPa. Its slope is
0.75: the 8 m sides make the angle arctan 0.75 = 36.87 degrees (cos 0.8,
sin 0.6) with the X axis. The points {pts} of the turned rectangle are, in
the rectangle's own axes, (2, 1) inside, (6, 3) outside beyond a corner and
(-5, 0) outside an end: u = 0.8 x + 0.6 y, v = -0.6 x + 0.8 y. The second
run has the rectangle's sides along the axes and the points at their own
(u, v). Both must give the closed-form stress of Section 1 in the
rectangle's axes.

The engine measures the point's distances to the four side lines and cuts
them to three decimals. With the sides along the axes the distances here
are exact; turned, they come from single-precision products with 0.8 and
0.6 (neither exact in binary) and may fall just below a whole thousandth
and lose 0.001. The tolerance of the turned run adds the change of the
closed-form stress when the point moves 0.001 m towards each of the four
side lines.

{input_block(text_rot)}

The second run has the slope 0.0 and the points {", ".join(f"({u:g}, {v:g})" for u, v in local_points)}.

{line_table(lines, 4)}
""")

    def superposition(self):
        text = """SUPERPOSITION: TWO RECTANGLES, A CIRCLE AND A 2:1 AREA
ONE FOOTING ON THE BASEMENT FLOOR AT 1.5 M
2
2 1 2 3
1 1.5 18.0 1 1.0
2 20.0 19.0 1 1.0
1 1
ANY CURVE: THE STRESS TABLE IS CHECKED
-0.1
1 2.0 1.0 1
2 4.0 4.0 1
R1
1 0.0 0.0 6.0 4.0 0.0 200.0 0.0
R2
1 6.0 0.0 3.0 3.0 0.0 300.0 1.5
C1
2 0.0 6.0 4.0 0.0 0.0 150.0 0.0
1
1
1 -5.0 0.0 2.0 2.0 0.0 0.0 0.0 1200.0
"""
        res = self.run(text)
        lines = []
        for position, (xp, yp) in ((1, (2.0, 1.0)), (2, (4.0, 4.0))):
            for depth in (0.75, 1.75, 3.25, 6.25, 12.25):
                zs = (depth - 0.25, depth, depth + 0.25)
                parts = []
                for z in zs:
                    r1 = 200.0 * rectangle_factor(-3.0, 3.0, -2.0, 2.0, xp, yp, z)
                    r2 = 300.0 * rectangle_factor(4.5, 7.5, -1.5, 1.5, xp, yp, z - 1.5) if z >= 1.5 else 0.0
                    c1 = 150.0 * circle_factor(2.0, math.hypot(xp - 0.0, yp - 6.0), z)
                    parts.append(r1 + r2 + c1)
                # the 2:1 area: its first loaded depth point gets nothing (Section 3)
                first = None
                spread = {}
                for k in range(int(round((depth + 0.25) / 0.25)) + 1):
                    z = k * 0.25
                    inside = z >= 1e-5 and abs(xp + 5.0) <= 0.5 * (2.0 + z) and abs(yp) <= 0.5 * (2.0 + z)
                    value = two_to_one_stress(1200.0, 2.0, 2.0, z) if inside else 0.0
                    if inside and first is None:
                        first, value = z, 0.0
                    spread[z] = value
                values = [p + spread[z] for p, z in zip(parts, zs)]
                loads = [200.0, 150.0] + ([300.0] if depth > 1.5 else [])
                tol = stress_tolerance(loads, FLOAT_REL * max(spread.values()))
                lines.append(Line("superposition", f"point ({xp:g}, {yp:g}), z = {depth:g} m", simpson_mean(values),
                                  res.table6[(position, depth)], tol,
                                  stress_why(loads) + ", 1e-5 of the 2:1 stress"))
        self.add(lines)
        self.sections.append(f"""## 7. Superposition of several areas

Four areas load the ground at once: R1, 6 m by 4 m at the origin, 200 kPa
at the surface; R2, 3 m by 3 m centred at (6, 0), 300 kPa on the basement
floor at 1.5 m (a layer boundary: its depth z counts from 1.5 m, and
nothing above that level feels it); C1, a circle 4 m across at (0, 6),
150 kPa at the surface; and a 2:1 area 2 m by 2 m at (-5, 0) carrying
1200 kN from the surface down. The stresses add: the expected value is the
sum of Sections 1, 2 and 3's closed forms for each area, and the tolerance
the sum of their tolerances (each factor is cut to five decimals on its
own).

{input_block(text)}

{line_table(lines, 4)}
""")

    def preconsolidated(self):
        # The worked conversion of docs/input-format.md: Cc, Cr, e0 and a
        # preconsolidation pressure turned into a curve in both forms.
        cc, cr, e0, p_mid, p_pre, q = 0.30, 0.05, 0.90, 50.0, 100.0, 100.0
        clay_centres = [2.25, 2.75, 3.25, 3.75]

        def overburden(z):
            return si_overburden(20.0, 2.0) + si_overburden(10.0, z - 2.0)

        def void_ratio(p):
            if p <= p_pre:
                return e0 - cr * math.log10(p / p_mid)
            return e0 - cr * math.log10(p_pre / p_mid) - cc * math.log10(p / p_pre)

        e_ref = void_ratio(10.0)
        pairs = [(round(100.0 * (e_ref - void_ratio(p)) / (1.0 + e_ref), 5), p) for p in (10.0, 100.0, 1000.0)]
        one_step = 2000.0 / (1.0 + e0) * (cr * math.log10(p_pre / p_mid) + cc * math.log10((p_mid + q) / p_pre))
        mv_percent = round(one_step / 2000.0 / q * 100.0, 6)
        log_cr, log_cc = round(100.0 * cr / (1.0 + e0), 4), round(100.0 * cc / (1.0 + e0), 4)

        def strain(p):
            fs, ps = [f / 100.0 for f, _ in pairs], [pp for _, pp in pairs]
            for k in range(len(ps)):
                if p <= ps[k]:
                    if k == 0:
                        return fs[0]
                    return fs[k - 1] + (fs[k] - fs[k - 1]) / math.log10(ps[k] / ps[k - 1]) * math.log10(p / ps[k - 1])
            return fs[-1]

        def tabulated(dp, factor):
            return sum((strain(overburden(z) + dp) - strain(overburden(z))) / (1.0 - strain(overburden(z))) * 500.0 * factor
                       for z in clay_centres)

        def logarithmic(a, dp):
            return sum(a / 100.0 * math.log10((overburden(z) + dp) / overburden(z)) * 500.0 for z in clay_centres)

        def linear(a, dp):
            return sum(abs(a) / 100.0 * dp * 500.0 for _ in clay_centres)

        curve_text = "2 3\nCLAY, CC 0.30, CR 0.05, E0 0.90 AT 50 KPA, PRECONSOLIDATED TO 100 KPA\n" + \
            "\n".join(f"{f:.5f} {p:g}" for f, p in pairs)
        template = """PRECONSOLIDATED CLAY 2 M THICK UNDER 2 M OF SAND, FILL OF 100 KPA
{title}
2
2 2 1 1
1 2.0 20.0 1 1.0                SAND
2 4.0 10.0 2 {factor}                 CLAY, BUOYANT UNIT WEIGHT
1 1
SAND: TAKEN AS INCOMPRESSIBLE
0.0
{curve}
1 0.0 0.0 1
FILL
2 0.0 0.0 20000.0 0.0 0.0 100.0 0.0
0
1
"""
        runs = (
            ("tabulated curve", "THE E-LOG P LINE AS A TABULATED CURVE", curve_text, 1.0, lambda dp: tabulated(dp, 1.0)),
            ("tabulated curve, thickness factor 2.0", "THE SAME WITH A THICKNESS FACTOR OF 2.0", curve_text, 2.0,
             lambda dp: tabulated(dp, 2.0)),
            (f"slope {log_cr:g} % per log cycle, Cr/(1+e0)", "RECOMPRESSION ONLY", f"2 1\nCR/(1+E0)\n{log_cr:g}", 1.0,
             lambda dp: logarithmic(log_cr, dp)),
            (f"slope {log_cc:g} % per log cycle, Cc/(1+e0)", "NORMALLY CONSOLIDATED", f"2 1\nCC/(1+E0)\n{log_cc:g}", 1.0,
             lambda dp: logarithmic(log_cc, dp)),
            (f"slope -{mv_percent:g} % per kPa, mv for this load", "LINEAR, MV FOR THIS LOAD", f"2 1\nMV\n-{mv_percent:g}", 1.0,
             lambda dp: linear(-mv_percent, dp)),
        )
        delta = q * circle_axis_factor(10000.0, 1.0)
        lines, texts = [], []
        for label, title, curve, factor, hand in runs:
            text = template.format(title=title, factor=f"{factor:.1f}", curve=curve)
            texts.append(text)
            res = self.run(text)
            expected, lowest = hand(delta), hand(delta - q * TRUNC)
            both = FLOAT_REL * expected + plot_half_unit(res.total[1])
            lines.append(Line("preconsolidated clay", f"total, {label} (mm)", expected, res.total[1],
                              (expected - lowest + both, both),
                              f"below: {expected - lowest:.4f} if the fill's factor were cut to 0.99999; "
                              "both sides: 1e-5 of the value, single precision; printing"))
        self.add(lines)
        pair_rows = "\n".join(f"| {p:g} | {void_ratio(p):.6f} | {f:.5f} |" for f, p in pairs)
        self.sections.append(f"""## 8. A preconsolidated clay: Cc, Cr, e0 and the preconsolidation pressure

The worked conversion of `docs/input-format.md`: 2 m of sand (20 kN/m3,
incompressible here) over 2 m of clay (buoyant unit weight 10 kN/m3), e0 =
0.90 at the middle of the clay where the overburden is 50 kPa, Cr = 0.05,
Cc = 0.30, preconsolidation pressure 100 kPa, a wide fill of 100 kPa (the
circle of Section 4). In one step at the middle of the layer the textbook
gives 2000 / 1.90 x (0.05 log10(100/50) + 0.30 log10(150/100)) =
{one_step:.3f} mm.

The tabulated curve is the e-log p line (slope Cr up to 100 kPa, Cc above)
as strains from the void ratio at 10 kPa, F = (e(10) - e) / (1 + e(10)):

| P (kPa) | e | F (%) |
|---:|---:|---:|
{pair_rows}

By hand each of the four clay sublayers settles (F - F0) / (1 - F0) x
500 mm with F from that curve, interpolated in log P. The slope forms
settle a/100 x log10(P/P0) x 500 mm per sublayer, the linear one (a
negative slope a) -a/100 x dP x 500 mm. Only the tabulated curve (and the linear slope, for
this one load) describes this clay; the two logarithmic slopes show what
one slope gives below and above the preconsolidation pressure.

{input_block(texts[0])}

The other runs change the second title line, the thickness factor of
layer 2 (factor 2.0) or curve 2 (a slope: `2 1`, a description line and
the slope).

{line_table(lines, 4)}
""")

    def documented_rules(self):
        # Numbers that docs/input-format.md quotes, worked here by hand.
        text_us = """RULES OF THE INPUT DOCUMENTATION, U.S. UNITS
OVERBURDEN AND THE START LAYER
1
2 1 4 1
1 2.0 120.0 1 1.0
2 4.0 120.0 1 1.0
1 1
LINEAR: 1 % STRAIN PER KSF
-1.0
1 0.0 0.0 1
2 0.0 0.0 2
3 0.0 0.0 0
4 0.0 0.0 3
F1
1 0.0 0.0 10.0 10.0 0.0 1.0 0.0
0
1
"""
        text_si = """RULES OF THE INPUT DOCUMENTATION, S.I. UNITS
A UNIT WEIGHT OF 18 KN/M3, A POINT 0.04 M BESIDE A SIDE
2
1 1 2 1
1 2.0 18.0 1 1.0
1 1
LINEAR: 0.1 % STRAIN PER KPA
-0.1
1 5.0 0.0 1
2 5.04 0.0 1
F1
1 0.0 0.0 10.0 10.0 0.0 500.0 0.0
0
1
"""
        us, si = self.run(text_us), self.run(text_si)
        lines = []
        for m, z in ((1, 0.25), (2, 0.75), (8, 3.75)):
            lines.append(Line("input rules", f"U.S. overburden of sublayer {m}, z = {z:g} ft, 120 lb/ft3 (ksf)",
                              120.0 * z / 1000.0, us.table2[m][6], (0.0005, 0.0005), "0.0005 printing"))
        lines.append(Line("input rules", "S.I. unit weight 18 kN/m3 printed as mass density (KG/M**3)",
                          18.0 * 101.972, si.table2[1][4], (0.005, 0.005), "0.005 printing"))
        for m, z in ((1, 0.25), (2, 0.75)):
            lines.append(Line("input rules", f"S.I. overburden of sublayer {m}, z = {z:g} m, 18 kN/m3 (kPa)",
                              si_overburden(18.0, z), si.table2[m][6], (0.0005, 0.0005), "0.0005 printing"))

        def total(start_sublayer):
            # The linear slope: each counted sublayer settles 0.01 x dP x 0.5 ft x 12 in/ft.
            s = 0.0
            for m in range(max(1, start_sublayer), 9):
                zc = 0.5 * m - 0.25
                dp = simpson_mean([rectangle_factor(-5.0, 5.0, -5.0, 5.0, 0.0, 0.0, z) for z in (zc - 0.25, zc, zc + 0.25)])
                s += 0.01 * dp * 0.5 * 12.0
            return s

        for position, start, first, note in ((1, 1, 1, "start layer 1: every sublayer"),
                                             (2, 2, 4, "start layer 2: from sublayer 4, 1.5 to 2.0 ft"),
                                             (3, 0, 0, "start layer 0: every sublayer"),
                                             (4, 3, 0, "start layer 3, beyond the 2 layers: every sublayer")):
            counted = 9 - max(1, first)  # sublayers 1 to 8 exist
            expected, lowest = total(first), total(first) - 0.01 * (1.0 * TRUNC) * 0.5 * 12.0 * counted
            both = FLOAT_REL * expected + plot_half_unit(us.total[position])
            lines.append(Line("input rules", f"{note} (in.)", expected, us.total[position],
                              (expected - lowest + both, both),
                              "below: the factors cut; both sides: 1e-5 of the value, single precision; printing"))
        q = 500.0
        zs = (0.5, 0.75, 1.0)
        expected = simpson_mean([q * rectangle_factor(-5.0, 5.0, -5.0, 5.0, 5.04, 0.0, z) for z in zs])
        cut = sum(abs(simpson_mean([q * rectangle_factor(-5.0, side, -5.0, 5.0, 5.04, 0.0, z) for z in zs]) - expected)
                  for side in (5.001,)) + abs(simpson_mean([q * rectangle_factor(-4.999, 5.0, -5.0, 5.0, 5.04, 0.0, z)
                                                             for z in zs]) - expected)
        lines.append(Line("input rules", "point 0.04 m beside a side, z = 0.75 m (kPa)", expected, si.table6[(2, 0.75)],
                          stress_tolerance([q], cut), stress_why([q]) + f", {cut:.4f} distances cut to 0.001"))
        self.add(lines)
        self.sections.append(f"""## 9. Numbers of the input documentation

`docs/input-format.md` quotes these numbers; they are checked here.

- The overburden at a sublayer's centre is the sum of unit weight times
  thickness above it: 120 lb/ft3 gives 120 x z / 1000 ksf. In S.I. units
  the unit weight in kN/m3 is held as a mass density, x 101.972, and
  weighed again with g = 9.80665: 18 kN/m3 gives 18 x 0.99999871 x z kPa.
- A point's settlement counts from its start layer: the first sublayer
  counted is 2 x (bottom of the layer above), here 2 x 2.0 = 4 for start
  layer 2, the last sublayer of layer 1. Start layers 0 and 3 (beyond the
  two layers) count every sublayer. With a slope of -1 % per ksf each
  counted sublayer settles 0.01 x dP x 0.5 ft x 12 in/ft, dP the mean of
  the closed-form stress of Section 1 under the centre of a 10 ft square
  footing at 1 ksf.
- A point given at x = 5.04 m, 0.04 m beside the side x = 5 m, lies
  0.0399999 m from it in single precision, which the cut to three
  decimals makes 0.039: its stress at 0.75 m is that of a point 0.001 m
  nearer to the side. The tolerance adds the change of the closed form
  when either side line moves 0.001 m towards the point.

{input_block(text_us)}

{input_block(text_si)}

Table 2 of the two runs:

{line_table(lines[:6], 4)}

The plot data file of the U.S. run:

{line_table(lines[6:10], 7)}

Table 6 of the S.I. run:

{line_table(lines[10:], 4)}
""")

    # -------------------------------------------------------------- document

    def document(self):
        self.rectangle()
        self.circle()
        self.two_to_one()
        self.clay()
        self.footing()
        self.rotated()
        self.superposition()
        self.preconsolidated()
        self.documented_rules()
        bad = [l for l in self.lines if not l.ok]
        summary = ["| # | Problem | Values checked | Largest share of the tolerance | All within |",
                   "|---|---|---:|---:|---|"]
        order = []
        for l in self.lines:
            if l.problem not in order:
                order.append(l.problem)
        for k, problem in enumerate(order, 1):
            group = [l for l in self.lines if l.problem == problem]
            worst = max(l.share() for l in group)
            summary.append(f"| {k} | {problem} | {len(group)} | {worst:.2f} | {'yes' if all(l.ok for l in group) else 'NO'} |")
        head = f"""# Verification manual

Textbook problems with closed-form or hand-worked answers, run through the
engine. This file is generated by `tests/verification/verify.py`, which
runs every problem through the shared library `KORVAL2020_DLL` as a host
does (a job file, the input data file, `IKORVAL(4, 0)`, then the report and
the plot data file), works the expected values itself in double precision
from closed forms and hand calculations, and writes this page. The test
suite runs the script (`ctest -R verification`) and fails when a value
leaves its tolerance or when this page differs from what the script
writes, so the page always shows the engine as built. To regenerate it
after a deliberate change:

    python3 tests/verification/verify.py --library build/libKORVAL2020_DLL.so --write docs/verification.md

Every table gives the expected value, the engine's value as the report or
the plot data file prints it, their difference (engine minus expected) and
the tolerance with its reasons. The reasons come back throughout:

- **Five decimals of every influence factor.** The engine cuts the factor
  of a rectangle or a circle toward zero to five decimals before it applies
  the load, so a stress is low by up to 1e-5 times the load, per area.
- **Three decimals of a rectangle's distances.** The distances from the
  point to the rectangle's side lines, worked in single precision, are cut
  to 0.001. Where they are exact binary fractions nothing is lost; the
  problems here keep them so, but for the turned rectangle of Section 6
  and one point of Section 9.
- **The circle's elliptic integrals** are taken by a fixed 13-point rule,
  which loses accuracy near the rim at shallow depth (Section 2).
- **Single precision.** The engine computes in 32-bit reals (about seven
  significant digits); an influence factor carries an error of a few units
  of 1e-7, a sum of sublayer settlements one of a few units of 1e-7 of the
  value. We allow 2e-6 of the load per factor and 1e-5 of a settlement.
- **Printing.** Table 6 prints stresses and Table 7 settlements with three
  decimals (up to 0.0005 off); the plot data file prints the total
  settlement with seven significant digits.

The stress of Table 6 is the mean over a sublayer 0.5 length unit thick,
(top + 4 centre + bottom)/6 of the stresses at its top, centre and bottom;
the expected values are formed the same way from the closed forms.
Settlements follow the rules of `docs/input-format.md` (section "How the
engine uses the values").

## Summary

{chr(10).join(summary)}

{len(self.lines)} values, {len(self.lines) - len(bad)} within their tolerance.

"""
        return head + "\n".join(self.sections), bad


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", required=True, help="path of KORVAL2020_DLL")
    action = parser.add_mutually_exclusive_group(required=True)
    action.add_argument("--check", metavar="FILE", help="fail when FILE differs from the regenerated manual")
    action.add_argument("--write", metavar="FILE", help="write the manual to FILE")
    args = parser.parse_args()
    os.environ["SOURCE_DATE_EPOCH"] = "0"
    text, bad = Manual(Engine(args.library)).document()
    for l in bad:
        print(f"OUT OF TOLERANCE: {l.problem}: {l.quantity}: expected {l.expected:.6f}, engine {l.engine_text}, "
              f"difference {l.difference:.6f}, tolerance -{l.below:.6f} to +{l.above:.6f}", file=sys.stderr)
    if args.write:
        with open(args.write, "w", newline="\n") as f:
            f.write(text)
        print(f"wrote {args.write}")
    else:
        with open(args.check, "r", newline="\n") as f:
            committed = f.read()
        if committed != text:
            old, new = committed.split("\n"), text.split("\n")
            for k in range(max(len(old), len(new))):
                a = old[k] if k < len(old) else "<end of file>"
                b = new[k] if k < len(new) else "<end of file>"
                if a != b:
                    print(f"{args.check} is stale at line {k + 1}:\n  committed:   {a}\n  regenerated: {b}",
                          file=sys.stderr)
                    break
            print("regenerate it with --write (see the head of the file)", file=sys.stderr)
            return 1
        print(f"{args.check} is up to date")
    if bad:
        print(f"{len(bad)} value(s) outside their tolerance", file=sys.stderr)
        return 1
    print("every value within its tolerance")
    return 0


if __name__ == "__main__":
    sys.exit(main())
