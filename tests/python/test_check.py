"""korval.check over korval_run_check and korval_run_diagnostic."""
import pytest

import korval
from conftest import EXAMPLES, SOURCE, needs_checks

FOOTING = (SOURCE / "examples" / "square_footing.dat").read_text().split("\n")


@needs_checks()
def test_a_clean_example_has_no_errors():
    findings = korval.check(SOURCE / "examples" / "square_footing.dat")
    assert all(d.severity != "error" for d in findings)


@needs_checks()
def test_findings_name_their_line(tmp_path):
    lines = list(FOOTING)
    lines[2] = "3"  # unit system 3: accepted, computed as U.S., but surely a mistake
    path = tmp_path / "units.dat"
    path.write_text("\n".join(lines))
    findings = korval.check(path)
    assert any(d.line == 3 for d in findings), findings
    assert all(d.file == str(path) for d in findings)
    assert [d.line for d in findings] == sorted(d.line for d in findings)
    # A run reports the same findings.
    assert korval.run(path).diagnostics == findings


def test_without_checks_in_the_library_check_says_so():
    if korval.checks_available():
        pytest.skip("the loaded libkorval has the checks")
    with pytest.raises(NotImplementedError, match="korval_run_check"):
        korval.check(SOURCE / "examples" / "square_footing.dat")
    assert korval.run(SOURCE / "examples" / "square_footing.dat").diagnostics is None


def test_findings_cross_the_boundary_with_a_stand_in(monkeypatch):
    """Until the library has the checks: two C-callable stand-ins with the
    declared prototypes give two findings; check() and run() carry them
    over field by field, and a negative count is an ApiError."""
    import ctypes
    from korval import _capi
    texts = [(b"in.dat", 3, 1, b"unit-system", b"unit system 3 computes as U.S."),
             (b"in.dat", 5, 0, b"layer-order", b"layer 2 ends above layer 1")]
    keep = [ctypes.c_char_p(v) for t in texts for v in t if isinstance(v, bytes)]  # alive while called
    answer = {"count": len(texts)}

    @ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)
    def fake_check(handle):
        return answer["count"]

    @ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int, ctypes.POINTER(_capi.DiagnosticStruct))
    def fake_diagnostic(handle, index, out):
        file, line, severity, code, text = texts[index - 1]
        out.contents.file, out.contents.line, out.contents.severity = file, line, severity
        out.contents.code, out.contents.text = code, text
        return 0

    library = _capi.library()
    real = korval.run(SOURCE / "examples" / "square_footing.dat")
    fakes = {"korval_run_check": fake_check, "korval_run_diagnostic": fake_diagnostic}
    # A stand-in without the whole-table getters: the results are read
    # record by record, the same.
    monkeypatch.setattr(library, "optional", lambda name: fakes.get(name))
    expected = [korval.Diagnostic("in.dat", 3, "warning", "unit-system", "unit system 3 computes as U.S."),
                korval.Diagnostic("in.dat", 5, "note", "layer-order", "layer 2 ends above layer 1")]
    assert korval.check(SOURCE / "examples" / "square_footing.dat") == expected
    assert str(expected[0]) == "in.dat:3: warning: unit system 3 computes as U.S."
    with pytest.warns(korval.KorvalWarning, match="unit system 3 computes as U.S."):
        stand_in = korval.run(SOURCE / "examples" / "square_footing.dat")
    assert stand_in.diagnostics == expected
    assert stand_in.sublayers == real.sublayers and stand_in.sublayers
    assert [p.sublayers for p in stand_in.points] == [p.sublayers for p in real.points]
    answer["count"] = -3
    with pytest.raises(korval.ApiError, match="korval_run_check returned -3"):
        korval.check(SOURCE / "examples" / "square_footing.dat")
    assert keep


# The checks of wrong loads: each case is a load typed in the wrong form or
# unit, found at the line of the value with what to write instead.
LOAD_CODES = {"force-as-pressure", "load-as-force", "point-far", "negative-size"}


def si_problem(areas=(), twos=(), points=None):
    return korval.Problem(("T", ""), 2, [korval.Layer(5.0, 18.0, 1), korval.Layer(20.0, 17.0, 1)],
                          [korval.Curve("A", slope=1.0)], points or [korval.Point(0.0, 0.0)], list(areas), list(twos))


# Lines: 1-2 title, 3 units, 4 counts, 5-6 layers, 7-9 the curve, points
# from line 10; then each first-group area takes two lines (identifier,
# values), then the 2:1 count, the spread level and the 2:1 records.
WRONG_LOADS = [
    # 200 KPA typed for the 800 KN of a 2 x 2 area: line 13 is the 2:1 record.
    (si_problem(twos=[korval.TwoToOneArea(0, 0, 2, 2, 200.0)]), "force-as-pressure", 13, "write 800"),
    # 800 KN typed for the 200 KPA of a 2 x 2 footing: line 12 is its values.
    (si_problem([korval.Rectangle(0, 0, 2, 2, 800.0)]), "load-as-force", 12, "write 200"),
    # A circle of 2 m, 700 KN: 700 / (pi x 1 x 1) = 222.81691 KPA.
    (si_problem([korval.Circle(0, 0, 2, 700.0)]), "load-as-force", 12, "write 222.81691"),
    # Points in millimetres beside a footing in metres: line 10 is point 1.
    (si_problem([korval.Rectangle(0, 0, 2, 2, 200.0)], points=[korval.Point(3000.0, 2000.0)]), "point-far", 10,
     "Write them in m"),
    (si_problem([korval.Rectangle(0, 0, -2, 2, 200.0)]), "negative-size", 12, "the run takes it as 2"),
    (si_problem([korval.Circle(0, 0, -2, 100.0)]), "negative-size", 12, "every other point a wrong one: write 2"),
]


@pytest.mark.parametrize("problem,code,line,advice", WRONG_LOADS)
def test_wrong_loads_are_found_at_their_line(problem, code, line, advice):
    found = [d for d in korval.check(problem) if d.code in LOAD_CODES]
    assert [(d.code, d.line, d.severity) for d in found] == [(code, line, "warning")]
    assert advice in found[0].text


@pytest.mark.parametrize("problem", [
    si_problem(twos=[korval.TwoToOneArea(0, 0, 2, 2, 800.0)]),     # the force it should be
    si_problem([korval.Rectangle(0, 0, 2, 2, 200.0)]),             # the pressure it should be
    si_problem([korval.Rectangle(0, 0, 2, 2, 200.0)], points=[korval.Point(150.0, 0.0)]),  # 75 sizes away
    si_problem([korval.Rectangle(0, 0, 40, 40, 800.0)]),  # heavy, but as a force only 0.5 KPA on a 40 x 40 raft
])
def test_right_loads_pass(problem):
    assert [d for d in korval.check(problem) if d.code in LOAD_CODES] == []


def test_a_negative_rectangle_length_runs_as_the_positive_one():
    """What the negative-size finding says: the rectangle's corners only
    swap, so the results are those of the positive length."""
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korval.KorvalWarning)
        totals = {lengths: [p.total_settlement for p in korval.run(si_problem(
            [korval.Rectangle(0.5, 0.2, lengths[0], lengths[1], 150.0, slope=0.3)],
            points=[korval.Point(0.0, 0.0), korval.Point(4.0, -2.5)])).points]
            for lengths in [(10.0, 6.0), (-10.0, 6.0), (10.0, -6.0), (-10.0, -6.0)]}
    assert len(set(map(tuple, totals.values()))) == 1


def test_no_false_alarm_on_correct_problems(tmp_path):
    """The examples, the end-to-end fixtures and random correct problems
    (both unit systems, every kind of area, points all around them) give
    none of the wrong-load findings."""
    import sys
    sys.path.insert(0, str(SOURCE / "tests" / "reference"))
    import random_problem
    inputs = list(EXAMPLES) + sorted((SOURCE / "tests" / "data" / "e2e").glob("*/input.dat"))
    builder = random_problem.Builder(27)
    for n in range(300):
        path = tmp_path / f"random{n}.dat"
        path.write_text(builder.problem(None), newline="")
        inputs.append(path)
    alarms = [str(d) for path in inputs for d in korval.check(path) if d.code in LOAD_CODES]
    assert len(inputs) > 300 and alarms == []
