"""What a run finds questionable is said through the warnings module, once
per run, at the input's file and line; strict=True raises it instead."""
import warnings

import pytest

import korval
from korval import Curve, Layer, Point, Problem, Rectangle
from conftest import SOURCE, EXAMPLES


def negative_footing():
    return Problem(("NEGATIVE LENGTH", ""), 1, [Layer(10.0, 120.0, 1)], [Curve("SAND", slope=0.8)],
                   [Point(0.0, 0.0)], [Rectangle(0.0, 0.0, -10.0, 10.0, 2.0, id="F1")])


def runs(*args, **options):
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("default")
        result = korval.run(*args, **options)
    return result, [w for w in caught if issubclass(w.category, korval.KorvalWarning)]


def test_a_check_warning_is_issued_at_its_file_and_line():
    # Lines: 2 title, unit system, counts, layer, curve (3 lines), point,
    # area identifier, then the area's values on line 11.
    result, caught = runs(negative_footing(), name="footing.dat")
    assert result.status == 0
    assert len(caught) == 1
    w = caught[0]
    assert (w.filename, w.lineno) == ("footing.dat", 11)
    assert "footing.dat:11: warning: area 1 ('F1'): length in x -10 is negative" in str(w.message)
    assert w.message.findings == [str(d) for d in result.diagnostics if d.severity != "note"]


def test_every_run_speaks_up_even_from_the_same_place():
    # A registry would keep the second one quiet: each run is new news.
    first = runs(negative_footing(), name="footing.dat")[1]
    second = runs(negative_footing(), name="footing.dat")[1]
    assert len(first) == len(second) == 1


def test_pressure_range_warnings_are_issued_with_the_curves_line():
    path = SOURCE / "tests" / "data" / "e2e" / "warnings_us" / "input.dat"
    result, caught = runs(path)
    assert result.warnings and len(caught) == 1
    findings = caught[0].message.findings
    ranges = [f for f in findings if "range" in f and "final pressure" in f]
    assert len(ranges) == len(result.warnings)
    lines = path.read_text().splitlines()
    for w, text in zip(result.warnings, ranges):
        assert f"point {w.point}, sublayer {w.sublayer}" in text and f"curve {w.curve}'s range" in text
        # The line named holds the curve's label (its first value).
        line = int(text.split(":")[1])
        assert lines[line - 1].split()[0] == str(korval.Problem.read(path).curves[w.curve - 1].label or w.curve)


def test_strict_raises_with_the_result():
    with pytest.raises(korval.KorvalWarning) as raised:
        korval.run(negative_footing(), name="footing.dat", strict=True)
    assert raised.value.result.status == 0
    assert raised.value.findings and raised.value.findings[0].startswith("footing.dat:11: warning:")
    with pytest.raises(korval.KorvalWarning):
        korval.run(SOURCE / "tests" / "data" / "e2e" / "warnings_us" / "input.dat", strict=True)


@pytest.mark.parametrize("example", EXAMPLES, ids=lambda p: p.name)
def test_the_examples_run_quietly_even_when_strict(example):
    result, caught = runs(example)
    assert caught == []
    assert korval.run(example, strict=True).status == 0
