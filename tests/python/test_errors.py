"""Statuses 14 and 15 raise, with the place of the fault; bad arguments are
refused before anything runs."""
import datetime as dt
from pathlib import Path

import pytest

import korval
from conftest import SOURCE

FOOTING = (SOURCE / "examples" / "square_footing.dat").read_text().split("\n")


def replaced(line, text):
    lines = list(FOOTING)
    lines[line - 1] = text
    return "\n".join(lines)


# (what, input text, line, record, expected contains, found)
CASES = [
    ("malformed real", replaced(5, "1 1.2.3 120.0 1 1.0"), 5, "layer 1", "bottom depth", "'1.2.3'"),
    ("real in an integer field", replaced(3, "1.5"), 3, "units", "integer", "'1.5'"),
    ("more layers than 31", replaced(4, "32 2 3 1"), 4, "counts", "31", "32"),
    ("curve outside the table", replaced(6, "2 30.0 125.0 7 1.0"), 6, "layer 2", "curve", "7"),
    ("not a finite number", replaced(19, "3 5.0 nan 1"), 19, "settlement point 3", "y", "'nan'"),
    ("the file ends in the pairs", "\n".join(FOOTING[:10]), 0, "curve 1 pair 3", "strain", "the end of the file"),
]


@pytest.mark.parametrize("what,text,line,record,expected,found", CASES, ids=[c[0] for c in CASES])
def test_input_error_names_the_line(tmp_path, what, text, line, record, expected, found):
    path = tmp_path / "input.dat"
    path.write_text(text)
    with pytest.raises(korval.InputError) as caught:
        korval.run(path)
    e = caught.value
    assert (e.file, e.line, e.record, e.found) == (str(path), line, record, found)
    assert expected in e.expected
    assert isinstance(e, ValueError)
    # The message is the report's last words (wrapped to its lines); the report is there too.
    assert " ".join(e.result.report.split()).endswith(" ".join(str(e).split()))
    assert str(path) in str(e)
    # Reading the file as a Problem fails the same way.
    with pytest.raises(korval.InputError) as again:
        korval.Problem.read(path)
    assert again.value.line == line


def test_input_error_from_a_problem_text_names_its_name():
    with pytest.raises(korval.InputError) as caught:
        korval.Problem.from_text(replaced(5, "1 x 120.0 1 1.0"), name="mine.dat")
    assert (caught.value.file, caught.value.line) == ("mine.dat", 5)


def test_missing_input_file(tmp_path):
    missing = tmp_path / "nothing.dat"
    with pytest.raises(korval.InputError) as caught:
        korval.run(missing)
    assert caught.value.file == str(missing) and caught.value.line == 0
    assert "CANNOT BE READ" in str(caught.value)
    assert not missing.exists()


def test_output_error_is_an_oserror_and_keeps_other_files(tmp_path):
    plot = tmp_path / "kept.plt"
    plot.write_bytes(b"earlier contents")
    with pytest.raises(korval.OutputError) as caught:
        korval.run(SOURCE / "examples" / "square_footing.dat", report=tmp_path / "no" / "such" / "dir.rpt",
                   plot=plot)
    assert isinstance(caught.value, OSError)
    assert "dir.rpt" in str(caught.value)
    assert plot.read_bytes() == b"earlier contents"


@pytest.mark.parametrize("call", [
    lambda: korval.run("x" * 256 + ".dat"),
    lambda: korval.run(SOURCE / "examples" / "square_footing.dat", report="bad\nname.rpt"),
], ids=["name over 255", "control character"])
def test_bad_arguments_are_refused(call):
    with pytest.raises(korval.ApiError):
        call()


def test_bad_argument_types():
    with pytest.raises(TypeError):
        korval.run(12)
    with pytest.raises(TypeError):
        korval.run(SOURCE / "examples" / "square_footing.dat", date=dt.date(2026, 1, 1))
    with pytest.raises(ValueError):
        korval.run(SOURCE / "examples" / "square_footing.dat", user_number=2**31)
    with pytest.raises(ValueError):
        korval.run(SOURCE / "examples" / "square_footing.dat", user_lines=("only one",))
