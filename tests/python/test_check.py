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
