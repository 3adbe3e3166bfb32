"""The package's runs give the bytes IKORVAL writes, and its results as data
agree with those bytes."""
import datetime as dt
import os

import pytest

import korval

EPOCH = 1765531800  # 2025-12-12 09:30:00 UTC


def ikorval_files(legacy, workdir, job_lines):
    """Runs IKORVAL on the job file of job_lines in workdir; returns its
    status and the report, plot and trace bytes."""
    (workdir / "names.dat").write_bytes(("\r\n".join(job_lines) + "\r\n").encode())
    previous = os.getcwd()
    os.chdir(workdir)
    try:
        status = legacy(4, 0)
    finally:
        os.chdir(previous)
    return status, [(workdir / name).read_bytes() for name in job_lines[5:8]]


def raw(text):
    return text.encode(korval._run.ENCODING, korval._run.ERRORS)




def test_every_example_byte_for_byte(examples, legacy, tmp_path, monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", str(EPOCH))
    for example in examples:
        stem = example.stem
        work = tmp_path / stem
        work.mkdir()
        # The same absolute input path in both runs: the report names its directory.
        job = ["py test", "first note line", "second note line", "42", str(example),
               f"{stem}.rpt", f"{stem}.plt", f"{stem}.trc"]
        status, files = ikorval_files(legacy, work, job)
        assert status == 0, example
        result = korval.run(example, version_text="py test", user_lines=("first note line", "second note line"),
                            user_number=42)
        assert result.status == 0
        assert raw(result.report) == files[0], f"{stem}: report"
        assert raw(result.plot) == files[1], f"{stem}: plot"
        assert raw(result.trace) == files[2], f"{stem}: trace"
        assert f"Path to file locations      : {example.parent}/" in result.report


def test_ending_statuses_match_ikorval(legacy, tmp_path, monkeypatch):
    """Statuses 11, 12 and 13 return a Result with the legacy report."""
    monkeypatch.setenv("SOURCE_DATE_EPOCH", str(EPOCH))
    e2e = korval_source() / "tests" / "data" / "e2e"
    for case, status in (("end_curve_too_long", 11), ("end_area_errors", 12), ("end_zero_pressure", 13)):
        work = tmp_path / case
        work.mkdir()
        source = e2e / case / "input.dat"
        job = ["", "", "", "0", str(source), "input.rpt", "input.plt", "input.trc"]
        for name in job[5:]:
            (work / name).write_bytes(b"")
        legacy_status, files = ikorval_files(legacy, work, job)
        assert legacy_status == status
        result = korval.run(source)
        assert result.status == status and not result.ok
        assert raw(result.report) == files[0]
        # An output the run did not write to is "" in memory (the file kept its empty contents).
        assert raw(result.plot) == files[1] and raw(result.trace) == files[2]
        assert all(p.total_settlement is None for p in result.points)
    assert "THE VERTICAL PRESSURE SHOULD BE GREATER THAN 0.0" in result.report


def korval_source():
    from conftest import SOURCE
    return SOURCE


def test_results_as_data_agree_with_the_report():
    """The square footing: totals in the plot file, sublayers of 0.5 ft, U.S. units."""
    result = korval.run(korval_source() / "examples" / "square_footing.dat")
    assert result.units.settlement == "in" and result.units.length == "ft"
    assert [(p.number, p.x, p.y) for p in result.points] == [(1, 0.0, 0.0), (2, 5.0, 0.0), (3, 5.0, 5.0)]
    # The plot file holds each total in a 15-column field of 7 significant digits.
    plot_totals = [float(line[30:45]) for line in result.plot.split("\r\n") if len(line) == 45]
    assert plot_totals == pytest.approx([p.total_settlement for p in result.points], rel=1e-6)
    # 30 ft of profile in sublayers of 0.5 ft, each point's total the sum of its sublayers.
    assert len(result.sublayers) == 60
    assert [s.top_depth for s in result.sublayers[:3]] == [0.0, 0.5, 1.0]
    for p in result.points:
        assert len(p.sublayers) == 60
        assert sum(s.settlement for s in p.sublayers) == pytest.approx(p.total_settlement, rel=1e-5)
    # The centre settles most, the corner least.
    totals = [p.total_settlement for p in result.points]
    assert totals[0] > totals[1] > totals[2] > 0
    assert [(a.id, a.shape, a.load) for a in result.areas] == [("F1", "rectangle", 2.0)]
    assert result.title[0].startswith("SQUARE SPREAD FOOTING")


def test_a_problem_runs_as_its_file(examples):
    for example in examples:
        from_file = korval.run(example, date=dt.datetime(2026, 1, 2, 3, 4, 5))
        problem = korval.Problem.read(example)
        from_problem = korval.run(problem, name=str(example), date=dt.datetime(2026, 1, 2, 3, 4, 5))
        assert from_problem.report == from_file.report
        assert from_problem.plot == from_file.plot and from_problem.trace == from_file.trace


def test_date_and_outputs_to_files(tmp_path):
    example = korval_source() / "examples" / "square_footing.dat"
    result = korval.run(example, date=dt.datetime(2026, 12, 12, 9, 30, 7), report=tmp_path / "a.rpt",
                        plot=tmp_path / "a.plt")
    assert result.report is None and result.plot is None and result.trace is not None
    written = (tmp_path / "a.rpt").read_bytes()
    assert b"Date:  December 12, 2026     Time:  09:30:07\r\n" in written
    assert b"Name of output file         : a.rpt\r\n" in written
    assert (tmp_path / "a.plt").read_bytes().endswith(b"END\r\n")


def test_console_is_captured_per_run_not_written(capfd):
    example = korval_source() / "examples" / "square_footing.dat"
    result = korval.run(example)
    out, err = capfd.readouterr()
    assert out == "" and err == ""
    assert result.console[0].strip() == "EXECUTION IN PROGRESS"
    # The echo of the curve descriptions, as read.
    assert "STIFF CLAY - LABORATORY CONSOLIDATION TEST, BORING B-1, 6 FT" in [line.rstrip() for line in result.console]
