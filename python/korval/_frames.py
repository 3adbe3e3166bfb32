"""Results as pandas DataFrames (pandas is optional: imported here only)."""
from __future__ import annotations

from dataclasses import asdict
from typing import TYPE_CHECKING, Any, Dict

from ._run import _RANGES

if TYPE_CHECKING:  # pragma: no cover
    from ._run import Result


def frames(result: "Result") -> Dict[str, Any]:
    try:
        import pandas as pd
    except ImportError as error:  # pragma: no cover - depends on the machine
        raise ImportError("Result.to_frames needs pandas (Debian: python3-pandas)") from error
    u = result.units
    length, pressure, settlement = u.length, u.pressure, u.settlement

    points = pd.DataFrame(
        [{"point": i, "number": p.number, "x": p.x, "y": p.y, "start_layer": p.start_layer,
          "first_sublayer": p.first_sublayer, "total_settlement": p.total_settlement}
         for i, p in enumerate(result.points, 1)],
        columns=["point", "number", "x", "y", "start_layer", "first_sublayer", "total_settlement"])
    points.attrs["units"] = {"x": length, "y": length, "total_settlement": settlement}

    sublayer_columns = ["sublayer", "top_depth", "center_depth", "bottom_depth", "thickness", "layer", "curve",
                        "unit_weight", "thickness_factor", "overburden_pressure", "initial_strain"]
    sublayers = pd.DataFrame(result.columns("sublayers"), columns=sublayer_columns)
    sublayers.attrs["units"] = {"top_depth": length, "center_depth": length, "bottom_depth": length,
                                "thickness": length, "unit_weight": u.unit_weight,
                                "overburden_pressure": pressure, "initial_strain": "fraction"}

    settlement_columns = ["point", "sublayer", "average_stress_increase", "final_pressure", "final_strain",
                          "settlement", "range"]
    settlements = pd.DataFrame(result.columns("settlements"), columns=settlement_columns)
    settlements["range"] = settlements["range"].map(_RANGES)
    settlements.attrs["units"] = {"average_stress_increase": pressure, "final_pressure": pressure,
                                  "final_strain": "fraction", "settlement": settlement}

    area_columns = ["number", "id", "group", "shape", "shape_code", "center_x", "center_y", "length_x", "length_y",
                    "slope", "load", "elevation", "upper_depth", "lower_depth", "spread_level"]
    areas = pd.DataFrame([asdict(a) for a in result.areas], columns=area_columns)
    areas = areas.rename(columns={"number": "area"})
    areas.attrs["units"] = {"center_x": length, "center_y": length, "length_x": length, "length_y": length,
                            "load": f"{pressure} (group 1), {u.force} (group 2)", "elevation": length,
                            "upper_depth": length, "lower_depth": length}

    warning_columns = ["point", "sublayer", "curve", "final_pressure", "curve_pressure", "side"]
    warnings = pd.DataFrame([asdict(w) for w in result.warnings], columns=warning_columns)
    warnings.attrs["units"] = {"final_pressure": pressure, "curve_pressure": pressure}

    return {"points": points, "sublayers": sublayers, "settlements": settlements, "areas": areas,
            "warnings": warnings}
