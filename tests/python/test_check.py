"""korval.check over korval_run_check and korval_run_diagnostic."""
import pytest

import korval
from conftest import SOURCE, needs_checks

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
