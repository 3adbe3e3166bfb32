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
    drawn = paged = 0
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
        # Every page, as korval run wrote them: INPUT.profiles.svg, then INPUT.profiles-K.svg.
        pages = result.profile_pages(date=DATE)
        files = [profiles] + [(out / f"{input.stem}.profiles-{k}.svg").read_bytes() for k in range(2, len(pages) + 1)]
        assert [p.encode("utf-8") for p in pages] == files, input
        assert not (out / f"{input.stem}.profiles-{len(pages) + 1}.svg").exists()
        assert result.profiles_svg(page=len(pages), date=DATE) == pages[-1]
        assert _pictures.draw_document((out / "run.json").read_bytes(), _pictures.DEPTH_PROFILES, page=None)[1] == pages
        paged += len(pages) > 1
        with pytest.raises(ValueError, match=f"they have {len(pages)} page"):
            result.profiles_svg(page=len(pages) + 1)
    assert drawn >= 9 and paged >= 1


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


def _page(result):
    import xml.etree.ElementTree as ET
    html = result.to_html(input_name="site.dat", date="2026-12-13 14:05")
    return html, ET.fromstring(html)


def test_the_calculation_report_is_one_self_contained_page(examples):
    inputs = list(examples) + FIXTURES
    checked = paged = 0
    for input in inputs:
        result = korval.run(input)
        if result.status != 0:
            with pytest.raises(ValueError, match="holds no results"):
                result.to_html()
            continue
        checked += 1
        html, root = _page(result)
        assert html.startswith("<!DOCTYPE html>")
        elements = list(root.iter())
        tags = [e.tag for e in elements]
        # Nothing runs, nothing is fetched: no script, no style sheet, picture or frame from elsewhere.
        assert not {"script", "link", "img", "iframe", "object", "embed", "base"} & set(tags), input
        for e in elements:
            assert not [k for k in e.attrib if k.lower().startswith("on")], (input, e.tag)
            for value in e.attrib.values():
                assert "://" not in value and not value.startswith("//"), (input, e.tag, value)
        assert "://" not in html, input
        sections = {e.get("id"): e for e in root.iter("section")}
        # Every page of the depth profiles (six points a page) in a section of its own.
        pages = max(1, -(-len(result.points) // 6))
        profile_pages = ["depth-profiles"] + [f"depth-profiles-{k}" for k in range(2, pages + 1)]
        assert list(sections) == ["results", "warnings", "findings", "input", "verification", "plan-view"] + \
            profile_pages, input
        for k, section in enumerate(profile_pages, start=1):
            assert section == "depth-profiles" or sections[section].find("h2").text == f"Depth profiles, page {k} of {pages}"
            assert sections[section].find("svg") is not None, (input, section)
        paged += pages > 1
        # The heading: the title, the input's name, the date and the units.
        texts = " ".join(root.itertext())
        title = result.title[0].strip()
        assert root.find("body/header/h1").text == (title or "Settlement analysis")
        assert "site.dat" in texts and "2026-12-13 14:05" in texts
        u = result.units  # as Python, JSON and CSV name them
        assert (f"lengths and depths {u.length}, pressures {u.pressure}, settlements {u.settlement}, unit weights "
                f"{u.unit_weight}, 2:1 loads {u.force}") in texts, input
        # One row a point in the totals and in the points as read, one a warning.
        captions = {t.find("caption").text: t for t in root.iter("table")}
        rows = lambda caption: captions[caption].findall("tbody/tr")  # noqa: E731
        assert len(rows("Total settlements")) == len(result.points)
        assert len(rows("Settlement points")) == len(result.points)
        warnings = [c for c in captions if c.startswith("Final pressures")]
        assert len(rows(warnings[0]) if warnings else []) == len(result.warnings), input
        findings = sections["findings"].findall("ul/li")
        assert len(findings) == len(result.diagnostics or []), input
        for table in root.iter("table"):
            heads = [th.text for th in table.findall("thead/tr/th")]
            body = table.findall("tbody/tr")
            assert all(len(tr.findall("td")) == len(heads) for tr in body), (input, heads)
        # Every column of a quantity says its unit.
        quantities = ("X", "Y", "depth", "Settlement", "Pressure", "pressure", "weight", "Length", "Level", "load")
        for table in root.iter("table"):
            for head in [th.text for th in table.findall("thead/tr/th")]:
                if any(q in head.split(" (")[0] for q in quantities):
                    assert head.endswith(")") and " (" in head, (input, head)
        # Both pictures inline, each of its own ids.
        pictures = [sections["plan-view"].find("svg"), sections["depth-profiles"].find("svg")]
        assert all(p is not None for p in pictures)
        ids = [e.get("id") for e in root.iter() if e.get("id")]
        assert len(ids) == len(set(ids)), input
    assert checked >= 9 and paged >= 1
