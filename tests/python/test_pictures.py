"""The pictures from Python: the bytes korval run draws, from a Result and
from the run's JSON document; a notebook shows a Result by its plan view."""
import os
import shutil
import subprocess
from pathlib import Path

import pytest

import korval
from korval import _pictures

from conftest import SOURCE

BUILD = Path(os.environ.get("KORVAL_BUILD_DIR", SOURCE / "build"))
CLI = BUILD / "cli" / "korval"
FIXTURES = sorted((SOURCE / "tests" / "data" / "e2e").glob("*/input.dat"))
DATE = "2023-11-14 22:13 UTC"  # SOURCE_DATE_EPOCH=1700000000, as korval run dates it


@pytest.mark.skipif(not CLI.exists(), reason="the command line is not built")
def test_python_draws_the_command_lines_bytes(examples, tmp_path, monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1700000000")
    drawn = 0
    for input in list(examples) + FIXTURES:
        result = korval.run(input)
        if result.status != 0:
            assert result._repr_svg_() is None
            with pytest.raises(ValueError, match="holds no results"):
                result.plan_svg()
            continue
        drawn += 1
        out = tmp_path / f"{drawn}"
        done = subprocess.run([str(CLI), "run", str(input), "-o", str(out), "--json", str(out / "run.json"), "-q"])
        assert done.returncode == 0
        plan = (out / (input.stem + ".svg")).read_bytes()
        profiles = (out / (input.stem + ".profiles.svg")).read_bytes()
        # korval run names the input as it was given, and so does the Result.
        assert result.plan_svg().encode("utf-8") == plan, input
        assert result.profiles_svg(date=DATE).encode("utf-8") == profiles, input
        assert result._repr_svg_().encode("utf-8") == plan
        again_plan, again_profiles = _pictures.draw_document((out / "run.json").read_bytes())
        assert again_plan.encode("utf-8") == plan and again_profiles.encode("utf-8") == profiles, input
    assert drawn >= 9


def test_a_problem_is_drawn_under_its_name_and_options():
    problem = korval.Problem.read(SOURCE / "examples" / "square_footing.dat")
    result = korval.run(problem, name="footing.dat")
    svg = result.plan_svg(title=["SITE A"], date="2026-01-02 03:04")
    assert "footing.dat" in svg and "SITE A" in svg and "2026-01-02 03:04" in svg
    assert svg == korval.run(problem, name="footing.dat").plan_svg(title=["SITE A"], date="2026-01-02 03:04")


def test_an_input_changed_since_the_run_is_not_drawn(tmp_path):
    input = tmp_path / "footing.dat"
    shutil.copy(SOURCE / "examples" / "square_footing.dat", input)
    result = korval.run(input)
    # Twice the load on the footing: every point settles more.
    text = input.read_text()
    input.write_text(text.replace("10.0 10.0 0.0 2.0 0.0", "10.0 10.0 0.0 4.0 0.0"))
    assert korval.run(input).points[0].total_settlement > result.points[0].total_settlement
    with pytest.raises(ValueError, match="has changed since the run"):
        result.plan_svg()


def test_a_refused_document_says_why():
    with pytest.raises(ValueError, match=r"doc\.json: no key 'schema'"):
        _pictures.draw_document("{}", name="doc.json")
    with pytest.raises(ValueError, match="not a JSON document"):
        _pictures.draw_document(b"[", name="doc.json")
