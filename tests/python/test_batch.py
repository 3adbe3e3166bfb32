"""run_many: input order, failures in place, progress."""
import datetime as dt

import pytest

import korval
from conftest import SOURCE

WHEN = dt.datetime(2026, 12, 12, 9, 30, 0)


def test_results_in_input_order_with_failures_in_place(tmp_path):
    bad = tmp_path / "bad.dat"
    bad.write_text("TITLE\n\n1\n2 x\n")
    examples = sorted((SOURCE / "examples").glob("*.dat"))
    inputs = examples + [bad, tmp_path / "missing.dat"] + examples
    results = korval.run_many(inputs, workers=3, progress=False, date=WHEN)
    assert len(results) == len(inputs)
    for path, result in zip(inputs, results):
        if path in examples:
            assert isinstance(result, korval.Result)
            assert result.report == korval.run(path, date=WHEN).report
        else:
            assert isinstance(result, korval.InputError) and result.file == str(path)
    assert results[len(examples)].line == 4


def test_problems_and_generators():
    problem = korval.Problem.read(SOURCE / "examples" / "square_footing.dat")
    loads = [1.0, 2.0, 3.0]

    def variants():
        for load in loads:
            problem.areas[0].load = load
            yield korval.Problem.from_text(problem.to_text())

    results = korval.run_many(variants(), workers=2, progress=False)
    totals = [r.points[0].total_settlement for r in results]
    assert totals == sorted(totals) and len(set(totals)) == 3


@pytest.mark.parametrize("workers", [1, 2])
def test_plain_progress_counter(capsys, monkeypatch, workers):
    import korval._batch as batch
    monkeypatch.setitem(__import__("sys").modules, "tqdm", None)  # as on a machine without tqdm
    inputs = [SOURCE / "examples" / "square_footing.dat"] * batch.PROGRESS_MINIMUM
    results = korval.run_many(inputs, workers=workers)
    assert all(r.ok for r in results)
    err = capsys.readouterr().err
    assert f"korval: {len(inputs)}/{len(inputs)} runs" in err
    korval.run_many(inputs[:batch.PROGRESS_MINIMUM - 1], workers=workers)
    assert capsys.readouterr().err == ""  # a short batch shows nothing


def test_output_paths_are_refused():
    with pytest.raises(ValueError):
        korval.run_many([SOURCE / "examples" / "square_footing.dat"], report="x.rpt")
