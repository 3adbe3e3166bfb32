"""Problem: written and read back, built in Python, refused when it cannot be
written faithfully."""
import struct

import pytest

import korval
from korval.problem import real_text
from conftest import SOURCE


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def test_every_example_round_trips(examples):
    for example in examples:
        problem = korval.Problem.read(example)
        again = korval.Problem.from_text(problem.to_text())
        assert again == problem, example.name
        # Nothing was lost on the way: the problem has all its records.
        assert len(problem.layers) >= 2 and problem.points


def test_read_gives_the_file_values():
    p = korval.Problem.read(SOURCE / "examples" / "circular_tank.dat")
    assert p.units == korval.UnitSystem.SI
    assert p.title[0] == "STEEL OIL TANK, 30 M DIAMETER, 95 KPA, ON SAND OVER SOFT CLAY"
    assert [(l.bottom_depth, l.unit_weight, l.curve) for l in p.layers] == [(2.0, 19.0, 1), (12.0, 16.5, 2),
                                                                             (24.0, 20.0, 3)]
    assert p.curves[0].slope == 0.6 and p.curves[2].slope == -0.00167  # percent, as written
    assert p.curves[1].pairs[:2] == [(0.3, 10.0), (1.0, 40.0)]
    assert p.areas == [korval.Circle(0.0, 0.0, 30.0, 95.0, 0.0, "TK1")]
    strip = korval.Problem.read(SOURCE / "examples" / "embankment_strip.dat")
    assert strip.areas == [] and len(strip.two_to_one_areas) == 3
    assert strip.two_to_one_areas[1] == korval.TwoToOneArea(0.0, 50.0, 56.0, 100.0, 5376.0, 0.0, 0.0, 6.0)


@pytest.mark.parametrize("value,text", [
    (0.1, "0.1"), (20, "20.0"), (-0.00167, "-0.00167"), (1e-7, "1.0E-7"), (3e20, "3.0E20"), (-0.0, "-0.0"),
    (0.57735, "0.57735"), (123456789.0, "123456790.0"),  # the float nearest 123456789 is 123456792
])
def test_real_text_is_the_shortest_that_reads_back(value, text):
    assert real_text(value) == text
    assert f32(float(text)) == f32(value)


@pytest.mark.parametrize("value", [float("nan"), float("inf"), 1e39])
def test_real_text_refuses_what_the_reader_refuses(value):
    with pytest.raises(ValueError):
        real_text(value)


def footing(load=2.0):
    return korval.Problem(
        title=("SQUARE SPREAD FOOTING 10 FT X 10 FT, 2 KSF, ON CLAY OVER SAND",
               "U.S. UNITS - SETTLEMENT UNDER THE CENTRE, EDGE AND CORNER"),
        units=korval.UnitSystem.US,
        layers=[korval.Layer(10.0, 120.0, 1), korval.Layer(30.0, 125.0, 2)],
        curves=[korval.Curve("STIFF CLAY - LABORATORY CONSOLIDATION TEST, BORING B-1, 6 FT",
                             pairs=[(0.0, 0.025), (0.2, 0.25), (0.6, 1.0), (2.0, 4.0), (4.5, 16.0)]),
                korval.Curve("MEDIUM DENSE SAND - SLOPE OF F(%) VS LOG P FROM PLATE TESTS", slope=0.8)],
        points=[korval.Point(0.0, 0.0), korval.Point(5.0, 0.0), korval.Point(5.0, 5.0)],
        areas=[korval.Rectangle(0.0, 0.0, 10.0, 10.0, load=load, id="F1")])


def test_a_problem_built_in_python_is_the_example():
    path = SOURCE / "examples" / "square_footing.dat"
    built = korval.run(footing(), name=str(path))
    assert built.report == korval.run(path).report
    # Twice the load settles more.
    heavier = korval.run(footing(load=4.0))
    assert heavier.points[0].total_settlement > built.points[0].total_settlement


@pytest.mark.parametrize("change,message", [
    (lambda p: setattr(p, "title", ("x" * 69, "")), "68"),
    (lambda p: setattr(p.curves[0], "description", "two\nlines"), "line end"),
    (lambda p: setattr(p.areas[0], "id", "TOOLONG"), "4"),
    (lambda p: setattr(p.layers[0], "bottom_depth", float("nan")), "finite"),
    (lambda p: setattr(p.points[0], "start_layer", 2**31), "32 bits"),
])
def test_to_text_refuses_what_would_not_read_back(change, message):
    p = footing()
    change(p)
    with pytest.raises(ValueError, match=message):
        p.to_text()


def test_a_curve_is_pairs_or_a_slope():
    with pytest.raises(ValueError):
        korval.Curve("one pair", pairs=[(1.0, 1.0)])
    with pytest.raises(ValueError):
        korval.Curve("both", pairs=[(1.0, 1.0), (2.0, 2.0)], slope=1.0)


def test_write_gives_crlf_and_reads_back(tmp_path):
    p = footing()
    p.write(tmp_path / "f.dat")
    data = (tmp_path / "f.dat").read_bytes()
    assert data.count(b"\r\n") == data.count(b"\n") == 23
    again = korval.Problem.read(tmp_path / "f.dat")
    assert again.curves[0].pairs == p.curves[0].pairs and again.areas[0].id == "F1"


def test_problems_a_run_refuses_read_and_write_back():
    """Areas that fail the checks (shape 3 and 4, levels off the boundaries)
    are read as written, and run to the same status 12 after a round trip."""
    path = SOURCE / "tests" / "data" / "e2e" / "end_area_errors" / "input.dat"
    p = korval.Problem.read(path)
    assert [(type(a).__name__, getattr(a, "shape_code", 2), a.id) for a in p.areas] == [
        ("Rectangle", 1, "A1"), ("Rectangle", 3, "B2"), ("Circle", 2, "C3"), ("Rectangle", 4, "D"),
        ("Rectangle", 1, "E5")]
    assert korval.Problem.from_text(p.to_text()) == p
    assert korval.run(p).status == korval.run(path).status == 12


def test_a_curve_beyond_48_pairs_runs_to_status_11_but_is_not_read_back():
    p = footing()
    p.curves[0].pairs = [(0.1 * k, 0.25 * k) for k in range(1, 50)]  # 49 pairs
    assert korval.run(p).status == 11
    with pytest.raises(ValueError, match="curve 1 declares 49 pairs; a problem holds at most 48"):
        korval.Problem.from_text(p.to_text())


def test_the_pairs_a_curve_may_hold_are_the_librarys_capacity(monkeypatch):
    # A library that held fewer pairs per curve: the package follows it and
    # keeps no number of its own.
    p = footing()
    text = p.to_text()
    pairs = len(p.curves[0].pairs)
    real = korval._capi.capacities
    monkeypatch.setattr(korval._capi, "capacities", lambda lib=None: {**real(lib), "pairs_per_curve": pairs - 1})
    with pytest.raises(ValueError, match=f"curve 1 declares {pairs} pairs; a problem holds at most {pairs - 1}"):
        korval.Problem.from_text(text)
