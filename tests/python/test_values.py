"""Bad values in a Problem and its records are refused with the field, the
value and what is expected; to_text writes what the object means or
nothing; any valid problem comes back the same from its text."""
import math
import random
import sys
from decimal import Decimal
from fractions import Fraction

import pytest

import korval
from korval import Circle, Curve, Layer, Point, Problem, Rectangle, TwoToOneArea
from conftest import SOURCE

sys.path.insert(0, str(SOURCE / "tests" / "reference"))
import random_problem  # noqa: E402


def footing(**changes):
    fields = dict(title=("FOOTING", ""), units=1,
                  layers=[Layer(10.0, 120.0, 1), Layer(30.0, 125.0, 2)],
                  curves=[Curve("CLAY", pairs=[(0.2, 0.25), (0.6, 1.0), (2.0, 4.0)]), Curve("SAND", slope=0.8)],
                  points=[Point(0.0, 0.0)], areas=[Rectangle(0.0, 0.0, 10.0, 10.0, load=2.0, id="F1")])
    fields.update(changes)
    return Problem(**fields)


# (how to build it, the exception, words the message must hold: the field,
# the value as written, what is expected)
BAD_RECORDS = [
    (lambda: Layer("150", 120.0, 1), TypeError, ["Layer.bottom_depth", "'150'", "real number"]),
    (lambda: Layer(None, 120.0, 1), TypeError, ["Layer.bottom_depth", "None", "real number"]),
    (lambda: Layer(float("nan"), 120.0, 1), ValueError, ["Layer.bottom_depth", "nan", "finite"]),
    (lambda: Layer(10.0, 1e39, 1), ValueError, ["Layer.unit_weight", "1e+39", "single precision"]),
    (lambda: Layer(10.0, 120.0, True), TypeError, ["Layer.curve", "True", "integer", "bool"]),
    (lambda: Layer(10.0, 120.0, 1.5), ValueError, ["Layer.curve", "1.5", "integer"]),
    (lambda: Layer(10.0, 120.0, 1, number="2"), TypeError, ["Layer.number", "'2'", "integer"]),
    (lambda: Point(0.0, 0.0, start_layer=1.5), ValueError, ["Point.start_layer", "1.5", "integer"]),
    (lambda: Point(0.0, 0.0, start_layer=2**31), ValueError, ["Point.start_layer", "2147483648", "32 bits"]),
    (lambda: Point(False, 0.0), TypeError, ["Point.x", "False", "real number"]),
    (lambda: Rectangle(0, 0, 1, 1, 1, shape_code=2), ValueError, ["Rectangle.shape_code", "2", "korval.Circle"]),
    (lambda: Rectangle(0, 0, 1, 1, 1, id="TOOLONG"), ValueError, ["Rectangle.id", "'TOOLONG'", "4"]),
    (lambda: Circle(0, 0, 1, 1, id="A\0"), ValueError, ["Circle.id", "NUL"]),
    (lambda: Circle(0, 0, "3", 1), TypeError, ["Circle.diameter", "'3'", "real number"]),
    (lambda: TwoToOneArea(0, 0, 1, 1, [800.0]), TypeError, ["TwoToOneArea.load", "[800.0]", "real number"]),
    (lambda: Curve("C", pairs=[(1.0, 1.0)]), ValueError, ["Curve", "slope or at least two pairs"]),
    (lambda: Curve("C", pairs=[(1.0, 1.0), (2.0, 2.0)], slope=1.0), ValueError, ["Curve", "not both"]),
    (lambda: Curve("C", pairs=[(1.0, 1.0), (2.0,)]), TypeError, ["Curve.pairs[1]", "(2.0,)", "(strain, pressure)"]),
    (lambda: Curve("C", pairs=[(1.0, "x"), (2.0, 2.0)]), TypeError, ["Curve.pairs[0] pressure", "'x'"]),
    (lambda: Curve("two\nlines", slope=1.0), ValueError, ["Curve.description", "line end"]),
    (lambda: footing(units="SI units"), ValueError, ["units", "'SI units'", "'si'"]),
    (lambda: footing(units=2.5), ValueError, ["units", "2.5", "'si'"]),
    (lambda: footing(units=None), TypeError, ["units", "None", "'us'"]),
    (lambda: footing(title="ONE LINE"), TypeError, ["title", "'ONE LINE'", "pair of lines"]),
    (lambda: footing(title=("A", "B", "C")), ValueError, ["title", "pair of lines"]),
    (lambda: footing(title=("x" * 69, "")), ValueError, ["title line 1", "68"]),
    (lambda: footing(layers=[(10.0, 120.0, 1)]), TypeError, ["layers[0]", "(10.0, 120.0, 1)", "korval.Layer"]),
    (lambda: footing(areas=[TwoToOneArea(0, 0, 1, 1, 1)]), TypeError, ["areas[0]", "korval.Rectangle"]),
    (lambda: footing(points=Point(0, 0)), TypeError, ["points", "list"]),
    (lambda: footing(spread_level="1"), TypeError, ["spread_level", "'1'", "integer"]),
]


@pytest.mark.parametrize("build,error,words", BAD_RECORDS)
def test_a_bad_value_is_named_with_what_is_expected(build, error, words):
    with pytest.raises(error) as raised:
        build()
    for word in words:
        assert word in str(raised.value)


@pytest.mark.parametrize("given,system", [
    (1, 1), (2, 2), ("us", 1), ("US", 1), ("si", 2), ("SI", 2), ("Si", 2), (korval.UnitSystem.SI, 2),
    (2.0, 2),  # a whole number given as a real
    (0, 0), (7, 7),  # other codes are kept: a file may hold them (they compute as U.S.)
])
def test_units_spellings(given, system):
    p = footing(units=given)
    assert p.units == system
    assert p.to_text().splitlines()[2] == str(system)


@pytest.mark.parametrize("value,text", [(Decimal("0.1"), "0.1"), (Fraction(1, 4), "0.25"), (7, "7.0")])
def test_other_real_numbers_are_taken(value, text):
    assert footing(layers=[Layer(value, 120.0, 1)]).to_text().splitlines()[4].split()[1] == text


# Changes made after the records were built, which to_text must refuse
# rather than write as something else.
LATER_CHANGES = [
    (lambda p: setattr(p.areas[0], "shape_code", 2), ValueError, "areas[0].shape_code = 2 means a circle"),
    (lambda p: setattr(p.curves[0], "pairs", [(0.2, 0.25)]), ValueError, "curves[0]: 1 pair"),
    (lambda p: setattr(p.curves[1], "pairs", [(0.2, 0.25), (1.0, 2.0)]), ValueError, "curves[1]: a slope and 2 pairs"),
    (lambda p: setattr(p, "title", "PLAIN"), TypeError, "title = 'PLAIN': expected a pair of lines"),
    (lambda p: setattr(p, "units", 2.5), ValueError, "units = 2.5"),
    (lambda p: setattr(p, "units", "metric"), ValueError, "units = 'metric'"),
    (lambda p: setattr(p.curves[0], "description", "A\0B"), ValueError, "curves[0].description = 'A\\x00B' holds a NUL"),
    (lambda p: setattr(p, "title", ("A", "B\rC")), ValueError, "title line 2 = 'B\\rC' holds a line end"),
    (lambda p: setattr(p.areas[0], "id", "F\n"), ValueError, "areas[0].id = 'F\\n' holds a line end"),
    (lambda p: setattr(p.layers[1], "curve", 2.5), ValueError, "layers[1].curve = 2.5"),
    (lambda p: setattr(p.points[0], "x", "1"), TypeError, "points[0].x = '1'"),
    (lambda p: p.layers.append((1, 2, 3)), TypeError, "layers[2] = (1, 2, 3)"),
    (lambda p: setattr(p, "spread_level", 1.5), ValueError, "spread_level = 1.5"),
]


@pytest.mark.parametrize("change,error,message", LATER_CHANGES)
def test_to_text_refuses_a_problem_changed_into_another_meaning(change, error, message):
    p = footing()
    change(p)
    with pytest.raises(error) as raised:
        p.to_text()
    assert message in str(raised.value)


def test_a_rectangle_of_another_code_is_written_with_its_code():
    """Codes other than 2 are rectangles to the run (3 ends it with status
    12); a problem read with them is written back with them."""
    text = footing(areas=[Rectangle(0, 0, 10, 10, 2.0, shape_code=3), Rectangle(0, 0, 4, 4, 2.0, shape_code=0)]).to_text()
    assert [a.shape_code for a in Problem.from_text(text).areas] == [3, 0]


@pytest.mark.filterwarnings("ignore::korval.KorvalWarning")
@pytest.mark.parametrize("seed", range(40))
def test_any_valid_problem_comes_back_the_same(seed, tmp_path):
    """A random valid input file (both unit systems, both curve forms, turned
    rectangles, circles, 2:1 areas of every spread level, fields too wide
    for the report) read as a Problem, written and read again: the same
    problem, and the same results when run."""
    text = random_problem.Builder(seed).problem(None)
    p = Problem.from_text(text)
    written = p.to_text()
    again = Problem.from_text(written)
    assert again == p
    assert again.to_text() == written
    first, second = korval.run(p, name="input.dat"), korval.run(again, name="input.dat")
    assert first.status == second.status
    assert [q.total_settlement for q in first.points] == [q.total_settlement for q in second.points]
    # And the run of the original file agrees with the run of the object.
    (tmp_path / "input.dat").write_bytes(text.encode())
    original = korval.run(tmp_path / "input.dat")
    assert original.status == first.status
    assert [q.total_settlement for q in original.points] == [q.total_settlement for q in first.points]
