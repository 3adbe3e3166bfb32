"""The package and the C header agree: every ctypes structure has the size
and the field offsets the C compiler gives the header's structure, and the
package's version, the library's and the header's are one number."""
import ctypes
import os
import re
import shutil
import subprocess
from pathlib import Path

import pytest

import korval
from korval import _capi

from conftest import SOURCE

BUILD = Path(os.environ.get("KORVAL_BUILD_DIR", SOURCE / "build"))

# Each ctypes structure and the C structure it stands for.
STRUCTURES = {
    _capi.InputErrorStruct: "korval_input_error",
    _capi.ProblemStruct: "korval_problem",
    _capi.LayerStruct: "korval_layer",
    _capi.CurveStruct: "korval_curve",
    _capi.CurvePairStruct: "korval_curve_pair",
    _capi.PointStruct: "korval_point",
    _capi.AreaStruct: "korval_area",
    _capi.SublayerStruct: "korval_sublayer",
    _capi.PointSublayerStruct: "korval_point_sublayer",
    _capi.WarningStruct: "korval_warning",
    _capi.DiagnosticStruct: "korval_diagnostic",
}

MACROS = ("KORVAL_VERSION_STRING", "KORVAL_MAX_LAYERS", "KORVAL_MAX_CURVES", "KORVAL_MAX_PAIRS_PER_CURVE",
          "KORVAL_MAX_POINTS", "KORVAL_MAX_AREAS", "KORVAL_MAX_SUBLAYERS") + tuple(
              "KORVAL_UNIT_" + kind.upper() for kind in _capi.UNIT_KINDS)


@pytest.fixture(scope="module")
def header_facts(tmp_path_factory):
    """What the C compiler says of the installed-to-be header: 'sizeof NAME N',
    'offsetof NAME FIELD N' and 'macro NAME VALUE' lines, as a dict."""
    compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
    if compiler is None:
        pytest.skip("no C compiler to read the header with")
    if not (BUILD / "include" / "korval" / "version.h").exists():
        pytest.skip(f"no configured build at {BUILD}")
    lines = ["#include <stdio.h>", "#include <stddef.h>", "#include \"korval/api.h\"", "int main(void) {"]
    for struct, name in STRUCTURES.items():
        lines.append(f'    printf("sizeof {name} %zu\\n", sizeof({name}));')
        for field, *_ in struct._fields_:
            lines.append(f'    printf("offsetof {name} {field} %zu\\n", offsetof({name}, {field}));')
    for macro in MACROS:
        fmt = "%s" if macro.endswith("STRING") else "%d"
        lines.append(f'    printf("macro {macro} {fmt}\\n", {macro});')
    lines += ["    return 0;", "}"]
    work = tmp_path_factory.mktemp("layout")
    source = work / "layout.c"
    source.write_text("\n".join(lines) + "\n")
    program = work / "layout"
    subprocess.run([compiler, "-std=c99", "-I", str(SOURCE / "include"), "-I", str(BUILD / "include"),
                    str(source), "-o", str(program)], check=True)
    output = subprocess.run([str(program)], check=True, capture_output=True, text=True).stdout
    facts = {}
    for line in output.splitlines():
        *key, value = line.split(" ")
        facts[tuple(key)] = value
    return facts


@pytest.mark.parametrize("struct", list(STRUCTURES), ids=lambda s: STRUCTURES[s])
def test_structure_has_the_headers_size_and_offsets(header_facts, struct):
    name = STRUCTURES[struct]
    assert ctypes.sizeof(struct) == int(header_facts[("sizeof", name)])
    for field, *_ in struct._fields_:
        assert getattr(struct, field).offset == int(header_facts[("offsetof", name, field)]), f"{name}.{field}"


def test_one_version_number(header_facts):
    # CMake's number reaches the header; the library and the package say the same.
    cmake = re.search(r"project\(korval VERSION (\d+\.\d+\.\d+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
    assert header_facts[("macro", "KORVAL_VERSION_STRING")] == cmake
    assert korval.library_version() == cmake
    assert korval.__version__ == cmake


def test_capacities_are_the_headers(header_facts):
    capacities = _capi.capacities()
    assert capacities is not None
    for kind, value in capacities.items():
        assert value == int(header_facts[("macro", "KORVAL_MAX_" + kind.upper())]), kind


def test_words_come_from_the_library():
    # Every status a run or the legacy entry point ends with has its own words.
    statuses = [0, 1, 11, 12, 13, 14, 15, 16]
    words = [_capi.status_text(s) for s in statuses]
    assert "unknown status" not in words and len(set(words)) == len(statuses)
    assert _capi.status_text(7) == "unknown status"
    errors = [_capi.error_text(e) for e in range(-6, 0)]
    assert "unknown error" not in errors and len(set(errors)) == len(errors)
    assert _capi.error_text(-3) == "out of memory"


def test_unit_kinds_are_the_headers(header_facts):
    for which, kind in enumerate(_capi.UNIT_KINDS):
        assert int(header_facts[("macro", "KORVAL_UNIT_" + kind.upper())]) == which, kind


# The one spelling of units every host shows a user: what a U.S. and an
# S.I. problem's numbers are in. A unit system other than 2 computes as U.S.
US_NAMES = {"length": "ft", "pressure": "ksf", "settlement": "in", "force": "kip", "unit_weight": "lb/ft3",
            "area": "ft2"}
SI_NAMES = {"length": "m", "pressure": "kPa", "settlement": "mm", "force": "kN", "unit_weight": "kN/m3",
            "area": "m2"}


@pytest.mark.parametrize("system, names", [(1, US_NAMES), (2, SI_NAMES), (3, US_NAMES), (0, US_NAMES),
                                           (-2, US_NAMES)])
def test_units_are_named_by_the_library(system, names):
    assert _capi.unit_names(system) == names
    units = korval.Units.of(system)
    assert units.system == system
    assert {kind: getattr(units, kind) for kind in names} == names


def test_a_unit_kind_outside_the_list_has_no_name():
    name = _capi.library().handle.korval_unit_name
    name.restype, name.argtypes = ctypes.c_char_p, [ctypes.c_int, ctypes.c_int]
    assert [name(2, kind) for kind in (-1, len(_capi.UNIT_KINDS), 1 << 20)] == [None, None, None]
