"""The sublayer tables: read from the library in one call each, kept packed,
turned into objects or compact columns when asked, with the same values
either way."""
import array
import struct

import pytest

import korval
import korval._run as _run
from conftest import SOURCE


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


@pytest.fixture(scope="module")
def tank():
    return korval.run(SOURCE / "examples" / "circular_tank.dat")


@pytest.fixture(params=["numpy", "array"])
def flavour(request, monkeypatch):
    if request.param == "numpy":
        pytest.importorskip("numpy")
    else:
        monkeypatch.setattr(_run, "_numpy", lambda: None)
    return request.param


def test_columns_hold_the_objects_values(tank, flavour):
    subs = tank.columns("sublayers")
    assert list(subs) == ["sublayer", "top_depth", "center_depth", "bottom_depth", "thickness", "layer", "curve",
                          "unit_weight", "thickness_factor", "overburden_pressure", "initial_strain"]
    if flavour == "array":
        assert all(isinstance(c, array.array) for c in subs.values())
    for name in subs:
        field = "number" if name == "sublayer" else name
        assert list(subs[name]) == [getattr(s, field) for s in tank.sublayers], name

    rows = tank.columns("settlements")
    expected = [(i, s.sublayer, s.average_stress_increase, s.final_pressure, s.final_strain, s.settlement,
                 s.range) for i, p in enumerate(tank.points, 1) for s in p.sublayers]
    ranges = {0: "inside", 1: "above", 2: "below"}
    got = list(zip(rows["point"], rows["sublayer"], rows["average_stress_increase"], rows["final_pressure"],
                   rows["final_strain"], rows["settlement"], (ranges[int(r)] for r in rows["range"])))
    assert got == expected
    assert len(got) == len(tank.points) * len(tank.sublayers) > 0


def test_totals_are_the_sums_of_the_rows(tank):
    for p in tank.points:
        total = 0.0
        for s in p.sublayers:
            total = f32(total + s.settlement)  # the engine adds in single precision
        assert total == p.total_settlement


def test_si_unit_weights_are_as_the_input_writes_them(tank):
    """The engine keeps S.I. weights as mass densities (x 101.972); the
    results give the kN/m3 the file holds."""
    layers = korval.Problem.read(SOURCE / "examples" / "circular_tank.dat").layers
    assert {s.layer: s.unit_weight for s in tank.sublayers} == {k: f32(l.unit_weight) for k, l in enumerate(layers, 1)}
    assert tank.units.unit_weight == "kN/m3"


def test_an_unknown_table_is_refused(tank):
    with pytest.raises(ValueError, match="'sublayers' or 'settlements'"):
        tank.columns("points")


@pytest.mark.parametrize("example", ["circular_tank.dat", "square_footing.dat"])
def test_points_and_areas_built_on_first_use_are_the_runs(example, flavour):
    """A result keeps the points' and areas' records and builds the objects
    when first asked: the settlement columns read before any point object
    exists are the rows the objects give, and a result pickled before its
    objects were built gives the same ones."""
    import pickle
    path = SOURCE / "examples" / example
    fresh = korval.run(path)
    rows = fresh.columns("settlements")  # no point object yet
    travelled = pickle.loads(pickle.dumps(korval.run(path)))
    built = korval.run(path)
    expected = [(i, s.sublayer, s.settlement) for i, p in enumerate(built.points, 1) for s in p.sublayers]
    assert list(zip(rows["point"], rows["sublayer"], rows["settlement"])) == expected
    assert fresh.points == travelled.points == built.points and len(built.points) > 0
    assert fresh.areas == travelled.areas == built.areas and len(built.areas) > 0
    assert [a.number for a in built.areas] == list(range(1, len(built.areas) + 1))
    problem = korval.Problem.read(path)
    assert [(p.x, p.y) for p in built.points] == [(f32(p.x), f32(p.y)) for p in problem.points]


def test_a_run_that_ends_early_has_no_rows():
    result = korval.run(SOURCE / "tests" / "data" / "e2e" / "end_zero_pressure" / "input.dat")
    assert result.status == 13
    assert all(p.sublayers == () for p in result.points)
    assert len(result.columns("settlements")["settlement"]) == 0


def test_a_thread_reusing_its_handle_gives_what_a_new_handle_gives(examples):
    """Each thread keeps one handle for its next run: nothing of a run may
    reach the next, whatever ended it (statuses 0 to 14, given dates)."""
    import datetime
    import threading
    import warnings
    inputs = list(examples) + sorted((SOURCE / "tests" / "data" / "e2e").glob("*/input.dat"))
    date = datetime.datetime(2001, 2, 3, 4, 5, 6)

    def outcome(path, **options):
        try:
            r = korval.run(path, **options)
        except korval.InputError as error:
            r = error.result
        return (r.status, r.report, r.plot, r.trace, r.console, r.raw_sublayers,
                [(p.total_settlement, p.raw_sublayers) for p in r.points], r.warnings, r.diagnostics)

    def fresh(path, **options):
        # A new thread has no spare handle.
        out = []
        thread = threading.Thread(target=lambda: out.append(outcome(path, **options)))
        thread.start()
        thread.join()
        return out[0]

    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korval.KorvalWarning)
        for path in inputs + inputs[::-1]:
            assert outcome(path, date=date) == fresh(path, date=date), path
        # A date given to one run is not the next one's.
        dated = [line for line in korval.run(inputs[0], date=date).report.splitlines() if "Date:" in line]
        undated = [line for line in korval.run(inputs[0]).report.splitlines() if "Date:" in line]
        assert dated and all("February 03, 2001" in line for line in dated)
        assert undated and not any("2001" in line for line in undated)


def test_console_lines_are_the_same_through_a_file_or_a_callback(examples, monkeypatch):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korval.KorvalWarning)
        through_file = [korval.run(path).console for path in examples]
        monkeypatch.setattr(_run, "_memory_file", lambda: None)
        through_callback = [korval.run(path).console for path in examples]
    assert through_file == through_callback
    assert all(len(lines) > 5 for lines in through_file)


def test_threads_leave_no_console_file_behind(examples):
    """Each thread's console file goes with the thread."""
    import gc
    import os
    import warnings
    before = len(os.listdir("/proc/self/fd"))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", korval.KorvalWarning)
        for _ in range(3):
            korval.run_many(list(examples) * 4, workers=4, progress=False)
    gc.collect()
    assert len(os.listdir("/proc/self/fd")) == before
