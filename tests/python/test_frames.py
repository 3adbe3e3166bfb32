"""Result.to_frames: the columns and their units."""
import pytest

import korval
from conftest import SOURCE

pd = pytest.importorskip("pandas", reason="pandas is not installed (Debian: python3-pandas)")


@pytest.mark.parametrize("example,length,pressure,settlement,weight", [
    ("square_footing.dat", "ft", "ksf", "in", "lb/ft3"),
    ("circular_tank.dat", "m", "kPa", "mm", "kN/m3"),
])
def test_frames_columns_and_units(example, length, pressure, settlement, weight):
    result = korval.run(SOURCE / "examples" / example)
    frames = result.to_frames()
    assert set(frames) == {"points", "sublayers", "settlements", "areas", "warnings"}
    points = frames["points"]
    assert list(points.columns) == ["point", "number", "x", "y", "start_layer", "first_sublayer",
                                    "total_settlement"]
    assert points.attrs["units"] == {"x": length, "y": length, "total_settlement": settlement}
    assert list(points["total_settlement"]) == [p.total_settlement for p in result.points]
    sub = frames["sublayers"]
    assert list(sub.columns) == ["sublayer", "top_depth", "center_depth", "bottom_depth", "thickness", "layer",
                                 "curve", "unit_weight", "thickness_factor", "overburden_pressure",
                                 "initial_strain"]
    assert sub.attrs["units"]["overburden_pressure"] == pressure
    assert sub.attrs["units"]["unit_weight"] == weight and sub.attrs["units"]["initial_strain"] == "fraction"
    settlements = frames["settlements"]
    assert list(settlements.columns) == ["point", "sublayer", "average_stress_increase", "final_pressure",
                                         "final_strain", "settlement", "range"]
    assert settlements.attrs["units"]["settlement"] == settlement
    assert len(settlements) == len(result.points) * len(result.sublayers)
    # Each point's sublayer settlements add up to its total.
    sums = settlements.groupby("point")["settlement"].sum()
    assert list(sums) == pytest.approx(list(points["total_settlement"]), rel=1e-5)
    assert list(frames["areas"]["area"]) == [1]
    # The unit weight beside its unit: each layer's as the input writes it.
    problem = korval.Problem.read(SOURCE / "examples" / example)
    assert list(sub["unit_weight"]) == [problem.layers[k - 1].unit_weight for k in sub["layer"]]


def test_warnings_frame():
    result = korval.run(SOURCE / "tests" / "data" / "e2e" / "warnings_us" / "input.dat")
    assert result.status == 0 and result.warnings
    frame = result.to_frames()["warnings"]
    assert list(frame.columns) == ["point", "sublayer", "curve", "final_pressure", "curve_pressure", "side"]
    assert len(frame) == len(result.warnings)
    assert set(frame["side"]) <= {"above", "below"}
    for w in result.warnings:
        # The warning names a final pressure outside the curve's end it passed.
        assert (w.final_pressure > w.curve_pressure) if w.side == "above" else (w.final_pressure < w.curve_pressure)
    assert result.report.count("WARNING") >= 1
