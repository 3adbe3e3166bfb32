#!/usr/bin/env python3
"""Random valid settlement problems for the comparison with the reference model.

    random_problem.py --seed S --count N --out ROOT

writes ROOT/NNNN/model and ROOT/NNNN/engine, each holding the same job file
and input data file, for N problems drawn from a generator seeded with S.  The
problems are small (a few points and areas, a few dozen sublayers at most) so that
the comparison runs fast, and cover both unit systems, thicknesses that are
and are not whole half units, tabulated and slope curves of every sign,
points inside, outside, on the sides and at the corners of rotated
rectangles, on the rim and the axis of circles, 2:1 areas of all three
spread levels, several pages of the paginated tables (Table 5 included, with
137 areas or more now and then), values too wide for their fields, the
reader's number forms and separators, job files with texts cut at their
widths and other file names, and now and then the three early endings (a
49-pair curve, a bad loaded area, a zero curve pressure).
"""
import argparse
import math
import os
import random

JOB = ["TEST 1.0", "first user line", "second user line", "42",
       "input.dat", "report.out", "plot.out", "trace.out"]

WORDS = ["SILTY", "CLAY", "SAND", "GRAVEL", "FILL", "LOOSE", "DENSE", "SOFT", "STIFF", "BORING",
         "B-7", "TEST", "Oedometer", "consolidation", "1985", "PLATE", "LOAD", "(CORRECTED)"]


def real(rng, v, decimals=None):
    """A real written in one of the forms the reader accepts."""
    if decimals is None:
        decimals = rng.choice([1, 2, 3])
    form = rng.random()
    if form < 0.08 and v == round(v):
        return str(int(round(v)))
    if form < 0.14:
        return "%.*E" % (rng.choice([3, 4, 5]), v)
    if form < 0.17:
        return "%+.*e" % (rng.choice([2, 6]), v)
    text = "%.*f" % (decimals, v)
    if form < 0.2:
        # ".5", "-.25" and "3." are reals too.
        text = text.replace("0.", ".", 1) if abs(v) < 1.0 else text.rstrip("0")
    return text


def record(rng, fields, comment=None):
    """One free-format record: blanks or commas, sometimes over two lines, a
    trailing remark now and then."""
    sep = rng.choice([" ", " ", "  ", ", ", ",", "\t"])
    if len(fields) > 3 and rng.random() < 0.1:
        cut = rng.randint(1, len(fields) - 1)
        lines = [sep.join(fields[:cut]), "", sep.join(fields[cut:])]
    else:
        lines = [sep.join(fields)]
    if comment is not None and rng.random() < 0.3:
        lines[-1] += "    " + comment
    return lines


def text(rng, width):
    words = []
    while len(" ".join(words)) < width * rng.choice([0.3, 0.8, 1.2]):
        words.append(rng.choice(WORDS))
    return " ".join(words)


class Builder:
    def __init__(self, seed):
        self.rng = random.Random(seed)

    def problem(self, ending=None):
        rng = self.rng
        si = rng.random() < 0.5
        lines = ["RANDOM PROBLEM " + text(rng, 68), "" if rng.random() < 0.1 else text(rng, 68)]
        lines += record(rng, ["2" if si else "1"], "UNITS")

        # Soil layers; now and then deep enough for Tables 6 and 7 to need two pages.
        deep = rng.random() < 0.12
        n_layers = rng.choice([1, 1, 2, 2, 3, 3, 4]) if rng.random() > 0.05 else 0
        if ending == "area":
            n_layers = max(n_layers, 1)
        bottoms = []
        depth = 0.0
        # Now and then a layer count below zero (no layers at all) or a layer
        # whose bottom lies above the one before (no sublayers).
        written_layers = n_layers if n_layers or rng.random() < 0.7 else -1
        for _ in range(n_layers):
            if rng.random() < 0.7:
                t = 0.5 * rng.randint(1, 14 if deep else 8)
            else:
                t = rng.choice([0.3, 0.4, 1.3, 2.7, 1.75, 3.2, 0.8, 2.25, 1.1])
            if bottoms and rng.random() < 0.03:
                t = -rng.choice([0.5, 1.2])
            depth = round(depth + t, 3)
            bottoms.append(depth)
        depth = max([0.0] + bottoms)
        levels = [0.0] + bottoms

        n_curves = rng.choice([1, 1, 2, 2, 3]) if rng.random() > 0.1 else 8
        if ending == "zero":
            n_curves = max(n_curves, 2)
        zero_curve = rng.randint(1, n_curves) if ending == "zero" else None
        long_curve = rng.randint(1, n_curves) if ending == "long" else None
        # The curve with the zero pressure is used by no layer, so that no
        # initial strain depends on a division by that zero.
        layer_curves = [c for c in range(1, n_curves + 1) if c != zero_curve]

        n_points = rng.choice([0, 1, 1, 2, 3, 4]) if rng.random() > 0.12 else rng.randint(8, 10)
        n_areas = rng.choice([0, 1, 1, 2, 2, 3, 4])
        if ending is None and rng.random() < 0.015:
            # Two pages of Table 5 and two plot blocks; kept shallow and with
            # one point so that it stays quick.
            n_areas, n_points = rng.randint(137, 148), 1
            bottoms = [min(b, 3.0) for b in bottoms]
            depth = max([0.0] + bottoms)
            levels = [0.0] + bottoms
        if ending == "area":
            n_areas = max(n_areas, 1)
        n_two = rng.choice([0, 0, 0, 1, 2])
        lines += record(rng, [str(written_layers), str(n_curves), str(n_points), str(n_areas)],
                        "LAYERS CURVES POINTS AREAS")

        for i in range(n_layers):
            weight = rng.uniform(15.0, 21.5) if si else rng.uniform(90.0, 135.0)
            factor = 1.0 if rng.random() < 0.6 else rng.choice([0.5, 0.8, 1.25, 1.5, 2.0])
            lines += record(rng, [str(i + 1), real(rng, bottoms[i], 3), real(rng, weight, 2),
                                  str(rng.choice(layer_curves)), real(rng, factor, 2)], "LAYER")

        # Overburden at the foot of the profile and a typical load, so that the
        # curves' ranges leave some final pressures below and some above.
        base_p = max(depth, 1.0) * (18.0 if si else 0.12)
        load_scale = 100.0 if si else 2.0
        if rng.random() < 0.04:
            load_scale *= 3000.0     # values too wide for their fields
        for j in range(1, n_curves + 1):
            if j == long_curve:
                pairs = 49
            elif j == zero_curve or rng.random() < 0.6:
                pairs = rng.choice([2, 3, 4, 5, 6]) if rng.random() > 0.05 else 48
            else:
                pairs = rng.choice([0, 1])
            lines += record(rng, [str(rng.randint(1, 99)), str(pairs)], "CURVE")
            lines.append("" if rng.random() < 0.05 else text(rng, 60))
            if pairs < 2:
                kind = rng.random()
                if kind < 0.2:
                    lines += record(rng, ["0.0"])
                elif kind < 0.6:
                    lines += record(rng, [real(rng, rng.uniform(0.2, 4.0), 3)])
                else:
                    per_unit = rng.uniform(0.01, 0.3) / (50.0 if si else 1.0)
                    lines += record(rng, ["%.5f" % -per_unit])
            else:
                low = base_p * rng.uniform(0.02, 0.8)
                high = max((base_p + load_scale) * rng.uniform(0.5, 3.0), low * 4.0)
                ps = sorted(rng.uniform(low, high) for _ in range(pairs))
                ps[0] = low
                if pairs > 2 and rng.random() < 0.05:
                    ps[1], ps[2] = ps[2], ps[1]      # pressures out of order
                fs = sorted(rng.uniform(0.0, 12.0) for _ in range(pairs))
                zero_at = rng.randint(1, pairs) if j == zero_curve else None
                for k in range(pairs):
                    p = "0.0" if zero_at == k + 1 else real(rng, ps[k], 3)
                    lines += record(rng, [real(rng, fs[k], 3), p])

        # Loaded areas of the first group.
        areas = []
        bad = set()
        if ending == "area":
            bad = {rng.randint(1, n_areas) for _ in range(rng.randint(1, 3))}
        for i in range(1, n_areas + 1):
            shape = 1 if rng.random() < 0.6 else 2
            cx = round(rng.uniform(-10.0, 10.0), 2)
            cy = round(rng.uniform(-10.0, 10.0), 2)
            lx = round(rng.uniform(1.0, 12.0), 1)
            ly = round(rng.uniform(1.0, 12.0), 1)
            slope = 0.0
            if shape == 1 and rng.random() < 0.5:
                slope = rng.choice([1.0, 0.5, -0.75, 2.0, -3.0, round(math.tan(rng.uniform(-1.4, 1.4)), 3)])
            load = round(rng.uniform(0.2, 1.5) * load_scale, 2)
            elev = rng.choice(levels) if rng.random() < 0.3 else 0.0
            if i in bad:
                mode = rng.choice(["shape", "level", "both"])
                if mode != "level":
                    shape = rng.choice([0, 3, 4, 5, -1])
                if mode != "shape":
                    elev = round(rng.choice(levels) + rng.choice([0.1, 0.25, 1.7, 0.05]), 3)
                    while elev in levels:
                        elev = round(elev + 0.01, 3)
            areas.append((shape, cx, cy, lx, ly, slope, load, elev))

        sublayers = 0
        for below, above in zip(bottoms, [0.0] + bottoms):
            t = below - above
            sublayers += max(0, int(2 * t + 1e-9))

        # Points, placed against the areas so that every position case occurs.
        for n in range(1, n_points + 1):
            x, y = self._place(areas)
            start = rng.randint(1, n_layers) if n_layers > 0 else 0
            if n_layers > 0 and rng.random() < 0.08:
                start = rng.choice([0, n_layers + 1])
            if 1 < start <= n_layers and round(2 * bottoms[start - 2]) > sublayers:
                start = 1       # would start below the last sublayer
            number = n if rng.random() < 0.9 else rng.choice([0, 99, 100, -5, 123])
            lines += record(rng, [str(number), self._coord(x), self._coord(y), str(start)], "POINT")

        for i, (shape, cx, cy, lx, ly, slope, load, elev) in enumerate(areas, start=1):
            if rng.random() < 0.8:
                ident = rng.choice(["A", "F", "T", "R", "C"]) + str(i)
            else:
                ident = rng.choice(["TANK", "MAT", "X", "FOOTING9", ""])
            lines.append(ident)
            lines += record(rng, [str(shape), real(rng, cx, 2), real(rng, cy, 2), real(rng, lx, 2),
                                  real(rng, ly, 2), real(rng, slope, 3), real(rng, load, 2),
                                  real(rng, elev, 3)], "AREA")

        # The second group: 2:1 areas, whose load is a total force.
        level = rng.choice([1, 2, 3])
        count = n_two if (n_two or rng.random() < 0.8) else -1
        lines += record(rng, [str(count)], "2:1 AREAS")
        lines += record(rng, [str(level)], "SPREAD LEVEL")
        for i in range(n_two):
            cx = round(rng.uniform(-8.0, 8.0), 2)
            cy = round(rng.uniform(-8.0, 8.0), 2)
            lx = round(rng.uniform(2.0, 20.0), 1)
            ly = round(rng.uniform(2.0, 20.0), 1)
            upper = rng.choice(levels) if rng.random() < 0.7 else round(rng.uniform(0.0, depth), 2)
            lower = round(upper + rng.choice([0.0, 1.0, 2.5, 3.0, 4.4, 11.5, rng.uniform(0.5, 6.0)]), 2)
            elev = rng.choice([0.0, 0.0, upper])
            load = round(rng.uniform(0.5, 2.0) * load_scale * lx * ly, 1)
            lines += record(rng, [str(i + 1), real(rng, cx, 2), real(rng, cy, 2), real(rng, lx, 1),
                                  real(rng, ly, 1), real(rng, elev, 2), real(rng, upper, 2),
                                  real(rng, lower, 2), real(rng, load, 1)], "2:1 AREA")
        eol = "\r\n" if rng.random() < 0.3 else "\n"
        return eol.join(lines) + eol

    @staticmethod
    def _coord(v):
        s = "%.4f" % v
        return s.rstrip("0").rstrip(".")

    def _place(self, areas):
        rng = self.rng
        if not areas or rng.random() < 0.1:
            return round(rng.uniform(-15.0, 15.0), 2), round(rng.uniform(-15.0, 15.0), 2)
        shape, cx, cy, lx, ly, slope, load, elev = rng.choice(areas)
        if shape == 2:
            r = lx / 2.0
            how = rng.random()
            if how < 0.25:
                return cx, cy
            if how < 0.55:
                # On the rim, where the coordinates can be written exactly.
                dx, dy = rng.choice([(r, 0.0), (-r, 0.0), (0.0, r), (0.0, -r),
                                     (0.6 * r, 0.8 * r), (-0.8 * r, 0.6 * r)])
                return round(cx + dx, 4), round(cy + dy, 4)
            k = rng.choice([0.3, 0.7, 1.2, 2.0, 0.999])
            a = rng.uniform(0, 2 * math.pi)
            return round(cx + k * r * math.cos(a), 3), round(cy + k * r * math.sin(a), 3)
        # Rectangle: local coordinates, u along the lengthX sides, v across.
        a, b = lx / 2.0, ly / 2.0
        how = rng.random()
        if how < 0.15:
            u, v = 0.0, 0.0
        elif how < 0.35:
            u, v = rng.choice([(a, 0), (-a, 0), (0, b), (0, -b), (a, 0.3 * b), (-0.5 * a, b)])
        elif how < 0.5:
            u, v = rng.choice([(a, b), (-a, b), (a, -b), (-a, -b)])
        elif how < 0.65:
            off = rng.choice([0.04, 0.06, 0.03, 0.1])
            u, v = rng.choice([(a + off, 0.2 * b), (-a - off, -0.1 * b), (0.4 * a, b + off), (0.0, -b - off),
                               (a + off, b + off)])
        elif how < 0.85:
            u, v = rng.uniform(-a, a), rng.uniform(-b, b)
        else:
            u, v = rng.uniform(-3 * a, 3 * a), rng.uniform(-3 * b, 3 * b)
        norm = math.sqrt(slope * slope + 1.0)
        cs, sn = 1.0 / norm, slope / norm
        return round(cx + u * cs - v * sn, 3), round(cy + u * sn + v * cs, 3)


def job_file(rng):
    """The job file's eight records: mostly the standard ones, now and then
    texts cut at their widths, odd user numbers and other file names."""
    records = list(JOB)
    if rng.random() < 0.25:
        records[0] = rng.choice(["", "V", "VERSION 2020.1 LONG", "  lead blanks"])
        records[1] = rng.choice(["", "   ", "notes with trailing blanks   ", "x" * 300, "Mixed Case, commas"])
        records[2] = rng.choice(["", "y" * 256 + "CUT", "second"])
        records[3] = rng.choice(["0", "-5", "2147483647", "-2147483648", "  42  and text", "7,8", "-1234567890"])
        records[4] = rng.choice(["input.dat", "data", "sub/problem.input", "./sub/../in.d"])
        records[5] = rng.choice(["report.out", "report", "result.listing", "REPORT.TXT  "])
        records[6] = rng.choice(["plot.out", "plot", "p.longplot"])
        records[7] = rng.choice(["trace.out", "trace.log"])
    eol = "\r\n" if rng.random() < 0.7 else "\n"
    return records, eol.join(records) + eol


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=200)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    builder = Builder(args.seed)
    for n in range(args.count):
        draw = builder.rng.random()
        ending = None
        if draw < 0.04:
            ending = "long"
        elif draw < 0.10:
            ending = "area"
        elif draw < 0.15:
            ending = "zero"
        data = builder.problem(ending)
        records, job = job_file(builder.rng)
        for side in ("model", "engine"):
            directory = os.path.join(args.out, "%04d" % n, side)
            os.makedirs(os.path.join(directory, "sub"), exist_ok=True)
            with open(os.path.join(directory, "names.dat"), "w", newline="") as f:
                f.write(job)
            input_path = os.path.normpath(os.path.join(directory, records[4]))
            os.makedirs(os.path.dirname(input_path), exist_ok=True)
            with open(input_path, "w", newline="") as f:
                f.write(data)


if __name__ == "__main__":
    main()
