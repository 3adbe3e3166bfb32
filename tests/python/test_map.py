"""korval.map: every node of random problems' maps is what a run with that
node as its only point gives, bit for bit; the same bits on a Dask cluster;
refusals that name the parameter."""
import os
import random
import struct
import subprocess
import sys
from pathlib import Path

import pytest

import korval
from conftest import SANITIZED, SOURCE


def bits(v):
    return struct.unpack("<I", struct.pack("<f", float(v)))[0]


def random_problems(tmp_path, seed, count):
    out = tmp_path / "random"
    subprocess.run([sys.executable, str(SOURCE / "tests" / "reference" / "random_problem.py"), "--seed", str(seed),
                    "--count", str(count), "--out", str(out)], check=True)
    texts = []
    for k in range(count):
        engine = out / f"{k:04d}" / "engine"
        # The job file's fifth line names the input data file.
        name = (engine / "names.dat").read_bytes().splitlines()[4].decode("latin-1").strip()
        texts.append((engine / name).read_bytes())
    return texts


def test_random_maps_node_by_node(tmp_path):
    rng = random.Random(26)
    mapped = compared = flagged = skipped = 0
    for text in random_problems(tmp_path, seed=2026, count=40):
        try:
            problem = korval.Problem.from_text(text.decode("latin-1"))
        except (korval.InputError, ValueError):
            skipped += 1  # an input the engine refuses, or a curve of more than 48 pairs
            continue
        if not problem.layers or (not problem.areas and not problem.two_to_one_areas):
            skipped += 1
            continue
        try:
            site = korval.map(problem, nodes=(rng.randint(3, 23), rng.randint(3, 17)), threads=rng.choice([1, 2]))
        except korval.MapError as e:
            assert "no map" in str(e)  # a run that ends early (statuses 11 to 13)
            skipped += 1
            continue
        mapped += 1
        ny, nx = site.shape
        sample = rng.sample([(i, j) for j in range(ny) for i in range(nx)], min(6, nx * ny))
        for i, j in sample:
            alone = korval.Problem(title=problem.title, units=problem.units, layers=problem.layers,
                                   curves=problem.curves,
                                   points=[korval.Point(float(site.x[i]), float(site.y[j]), site.start_layer)],
                                   areas=problem.areas, two_to_one_areas=problem.two_to_one_areas,
                                   spread_level=problem.spread_level)
            result = korval.run(alone)
            assert result.status == 0
            point = result.points[0]
            assert bits(point.x) == bits(site.x[i]) and bits(point.y) == bits(site.y[j])
            assert bits(site.settlement[j][i]) == bits(point.total_settlement), (i, j, site.settlement[j][i],
                                                                               point.total_settlement)
            assert bool(site.out_of_range[j][i]) == bool(result.warnings)
            compared += 1
            flagged += bool(site.out_of_range[j][i])
    print(f"random maps: {mapped} mapped, {compared} nodes compared bit for bit ({flagged} out of range), "
          f"{skipped} problems skipped")
    assert mapped >= 10 and compared >= 60


def test_grid_coordinates_units_and_frame():
    site = korval.map(SOURCE / "examples" / "mat_grid.dat", spacing=2.0, extent=(-12, -16, 12, 16))
    assert site.shape == (17, 13)
    assert float(site.x[0]) == -12.0 and float(site.x[-1]) == 12.0 and float(site.y[-1]) == 16.0
    assert site.units.length == "m" and site.units.settlement == "mm"
    # The raft is symmetric about both axes: so is its map, up to the
    # roundings of single precision (distances are taken from other corners).
    for j in range(17):
        for i in range(13):
            assert float(site.settlement[j][i]) == pytest.approx(float(site.settlement[16 - j][12 - i]), rel=1e-5)
    pandas = pytest.importorskip("pandas")
    frame = site.to_frame()
    assert list(frame.columns) == ["x", "y", "settlement", "out_of_range"]
    assert len(frame) == 17 * 13
    row = frame.iloc[13 * 8 + 6]
    assert (row.x, row.y) == (0.0, 0.0)
    assert row.settlement == float(site.settlement[8][6]) == max(float(v) for r in site.settlement for v in r)


@pytest.mark.parametrize("options, parameter", [
    (dict(spacing=0.0), "spacing"),
    (dict(spacing=-1.0), "spacing"),
    (dict(nodes=(1, 4)), "nodes"),
    (dict(nodes=(3000, 3000)), "nodes"),
    (dict(extent=(0, 0, 0, 5)), "extent"),
    (dict(extent=(0, 0, float("nan"), 5)), "extent"),
    (dict(start_layer=9), "start layer"),
    (dict(margin=-2.0), "margin"),
    (dict(spacing=1.0, nodes=(3, 3)), "spacing"),
])
def test_refusals_name_the_parameter(options, parameter):
    with pytest.raises(korval.MapError, match=f"^{parameter}:"):
        korval.map(SOURCE / "examples" / "square_footing.dat", **options)


def test_early_ending_gives_no_map(tmp_path):
    zero = tmp_path / "zero.dat"
    zero.write_text((SOURCE / "examples" / "square_footing.dat").read_text().replace("0.0 0.025", "0.0 0.0"))
    with pytest.raises(korval.MapError, match="status 13.*no map"):
        korval.map(zero)
    with pytest.raises(korval.InputError):
        korval.map(tmp_path / "missing.dat")


def test_cancel_keeps_nothing():
    calls = []

    def stop(done, total):
        calls.append((done, total))
        return False

    with pytest.raises(KeyboardInterrupt):
        korval.map(SOURCE / "examples" / "mat_grid.dat", nodes=(60, 60), progress=stop)
    assert len(calls) == 1 and calls[0][1] == 3600


@pytest.mark.skipif(SANITIZED, reason="worker processes of a sanitized build")
def test_dask_cluster_gives_the_same_bits():
    distributed = pytest.importorskip("dask.distributed", reason="Dask is not installed")
    path = SOURCE / "examples" / "basement_footings.dat"
    local = korval.map(path, spacing=1.5, threads=2)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        remote = korval.map(path, spacing=1.5, client=client, rows_per_task=7)
    assert remote.shape == local.shape
    assert [bits(v) for v in remote.x] == [bits(v) for v in local.x]
    assert [bits(v) for v in remote.y] == [bits(v) for v in local.y]
    for j in range(local.shape[0]):
        assert [bits(v) for v in remote.settlement[j]] == [bits(v) for v in local.settlement[j]]
        assert list(remote.out_of_range[j]) == list(local.out_of_range[j])


def test_lists_without_numpy(monkeypatch):
    path = SOURCE / "examples" / "circular_tank.dat"
    with_numpy = korval.map(path, nodes=(9, 7))
    import korval._map as module
    monkeypatch.setattr(module, "_numpy", lambda: None)
    plain = korval.map(path, nodes=(9, 7))
    assert isinstance(plain.settlement, list) and isinstance(plain.x, list)
    assert plain.shape == with_numpy.shape == (7, 9)
    assert plain.x == [float(v) for v in with_numpy.x]
    assert plain.settlement == [[float(v) for v in row] for row in with_numpy.settlement]
    assert plain.out_of_range == [[bool(v) for v in row] for row in with_numpy.out_of_range]
    # Drawn alike from lists and from arrays.
    assert plain.svg(date="2026-12-13 14:05") == with_numpy.svg(date="2026-12-13 14:05")
    plain.settlement[3][4] += 1.0
    with pytest.raises(ValueError, match="changed since it was computed"):
        plain.svg()


CLI = Path(os.environ.get("KORVAL_BUILD_DIR", SOURCE / "build")) / "cli" / "korval"


@pytest.mark.skipif(not CLI.exists(), reason="the command line is not built")
def test_a_map_draws_the_bytes_korval_map_draws(tmp_path, monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1700000000")
    path = SOURCE / "examples" / "basement_footings.dat"
    done = subprocess.run([str(CLI), "map", str(path), "--nodes", "13", "7", "--extent", "-6", "-6", "54", "30",
                           "-o", str(tmp_path)], capture_output=True)
    assert done.returncode == 0, done.stderr
    drawn = (tmp_path / "basement_footings.map.svg").read_text(encoding="utf-8")
    site = korval.map(str(path), nodes=(13, 7), extent=(-6, -6, 54, 30), threads=2)
    assert site.svg() == drawn
    assert site._repr_svg_() == drawn and site._repr_svg_() is site._repr_svg_()  # drawn once, then kept
    assert "Run: 2023-11-14 22:13 UTC" in drawn

    # Options: the heading given, and a problem drawn under its name.
    svg = site.svg(title=["SITE B"], input_name="b.dat", date="2026-01-02 03:04")
    assert "SITE B" in svg and "Input: b.dat | Run: 2026-01-02 03:04" in svg
    problem = korval.Problem.read(path)
    named = korval.map(problem, nodes=(13, 7), extent=(-6, -6, 54, 30), name="footings.dat")
    assert named.svg(date="2026-01-02 03:04") == site.svg(input_name="footings.dat", date="2026-01-02 03:04")

    # Values that are not the input's are never drawn; a Map made by hand has no input.
    site.settlement[2, 5] = site.settlement[2, 5] * 2 if hasattr(site.settlement, "shape") else 0.0
    with pytest.raises(ValueError, match="changed since it was computed"):
        site.svg()
    by_hand = korval.Map(input_name="x.dat", units=site.units, start_layer=1, x=[0.0, 1.0], y=[0.0, 1.0],
                         settlement=[[1.0, 1.0], [1.0, 1.0]], out_of_range=[[False] * 2] * 2)
    assert by_hand._repr_svg_() is None
    with pytest.raises(ValueError, match="does not know its input"):
        by_hand.svg()
