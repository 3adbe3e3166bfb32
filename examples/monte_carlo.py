#!/usr/bin/env python3
"""Monte Carlo settlement of a square footing on a layered soil.

Every realisation draws the unit weight and the compressibility of each of
the three layers at random, runs the engine on the footing problem, and
keeps the settlement under the centre and the differential settlement
between the centre and a corner. The script prints the distribution of both
and draws their histograms (matplotlib, to a PNG file).

The work is one function, settlements(parameters), which runs a list of
realisations with korval.run_many on the threads of the machine it is on.
It runs here on the whole list, or unchanged on a Dask cluster, chunk by
chunk (each chunk on a worker, on that worker's threads):

    python3 examples/monte_carlo.py -n 5000                      # this machine, all cores
    python3 examples/monte_carlo.py -n 5000 --local-cluster 2    # a Dask LocalCluster of 2 workers
    python3 examples/monte_carlo.py -n 50000 --scheduler tcp://HOST:8786   # a running Dask cluster

On a cluster every worker needs the korval package and libkorval: install
both on the workers (cmake --install, or pip install ./python and
KORVAL_LIBRARY=/path/to/libkorval.so in the workers' environment).
"""
from __future__ import annotations

import argparse
import math
import random
import statistics
import sys
import time
from pathlib import Path
from typing import Dict, List, Optional, Sequence, Tuple

try:
    import korval
except ImportError:  # run from a source tree without installing the package
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
    import korval

# The mean soil: unit weights in kN/m3, slopes and strains in percent.
SAND_WEIGHT, CLAY_WEIGHT, DENSE_WEIGHT = 19.0, 17.0, 20.0
SAND_SLOPE = 0.6          # % strain per log cycle of pressure
CLAY_CURVE = [(0.2, 20.0), (0.8, 80.0), (1.8, 200.0), (3.4, 400.0), (6.0, 800.0)]  # a stiff clay
DENSE_SLOPE = -0.00167    # % strain per KPA (a constrained modulus of 60 MPA)
WEIGHT_COV, COMPRESSIBILITY_COV = 0.05, 0.30
FOOTING, LOAD = 4.0, 150.0  # a 4 m square footing, 150 KPA net, at the surface


def lognormal(rng: random.Random, mean: float, cov: float) -> float:
    """A lognormal draw of the given mean and coefficient of variation."""
    sigma = math.sqrt(math.log(1.0 + cov * cov))
    return mean * math.exp(rng.gauss(-0.5 * sigma * sigma, sigma))


def draw_parameters(count: int, seed: int) -> List[Dict[str, float]]:
    """count realisations of the soil: each layer's unit weight (normal) and
    a compressibility factor (lognormal, mean 1) that scales its slope or its
    curve's strains."""
    rng = random.Random(seed)
    return [{"sand_weight": rng.gauss(SAND_WEIGHT, WEIGHT_COV * SAND_WEIGHT),
             "clay_weight": rng.gauss(CLAY_WEIGHT, WEIGHT_COV * CLAY_WEIGHT),
             "dense_weight": rng.gauss(DENSE_WEIGHT, WEIGHT_COV * DENSE_WEIGHT),
             "sand_factor": lognormal(rng, 1.0, COMPRESSIBILITY_COV),
             "clay_factor": lognormal(rng, 1.0, COMPRESSIBILITY_COV),
             "dense_factor": lognormal(rng, 1.0, COMPRESSIBILITY_COV)} for _ in range(count)]


def footing_problem(p: Dict[str, float]) -> korval.Problem:
    """The footing on 2 m of sand, 8 m of clay and 10 m of dense sand, with
    points at the centre, the middle of a side and a corner."""
    half = FOOTING / 2
    return korval.Problem(
        title=("SQUARE FOOTING 4 M X 4 M, 150 KPA - MONTE CARLO REALISATION", ""),
        units=korval.UnitSystem.SI,
        layers=[korval.Layer(2.0, p["sand_weight"], 1), korval.Layer(10.0, p["clay_weight"], 2),
                korval.Layer(20.0, p["dense_weight"], 3)],
        curves=[korval.Curve("SAND", slope=SAND_SLOPE * p["sand_factor"]),
                korval.Curve("CLAY", pairs=[(s * p["clay_factor"], q) for s, q in CLAY_CURVE]),
                korval.Curve("DENSE SAND", slope=DENSE_SLOPE * p["dense_factor"])],
        points=[korval.Point(0.0, 0.0), korval.Point(half, 0.0), korval.Point(half, half)],
        areas=[korval.Rectangle(0.0, 0.0, FOOTING, FOOTING, load=LOAD, id="F1")])


def settlements(parameters: Sequence[Dict[str, float]], progress: bool = False) -> List[Tuple[float, float]]:
    """Runs the realisations on this machine's threads and returns, for each,
    (centre settlement, centre minus corner settlement) in mm; NaN for a
    realisation that did not end normally."""
    out = []
    for result in korval.run_many([footing_problem(p) for p in parameters], progress=progress):
        if isinstance(result, korval.Result) and result.ok:
            centre, corner = result.points[0].total_settlement, result.points[2].total_settlement
            out.append((centre, centre - corner))
        else:
            out.append((math.nan, math.nan))
    return out


def simulate(count: int, seed: int, client: Optional[object] = None, chunk: int = 250) -> List[Tuple[float, float]]:
    """count realisations: on this machine, or on a Dask cluster (a
    dask.distributed.Client) in chunks of chunk realisations."""
    parameters = draw_parameters(count, seed)
    if client is None:
        return settlements(parameters, progress=True)
    chunks = [parameters[i:i + chunk] for i in range(0, len(parameters), chunk)]
    futures = client.map(settlements, chunks)  # type: ignore[attr-defined]
    return [row for part in client.gather(futures) for row in part]  # type: ignore[attr-defined]


def describe(name: str, values: Sequence[float]) -> str:
    q = statistics.quantiles(values, n=20)
    return (f"{name:<24} mean {statistics.fmean(values):7.2f}  sd {statistics.stdev(values):6.2f}  "
            f"5% {q[0]:7.2f}  median {statistics.median(values):7.2f}  95% {q[-1]:7.2f}  "
            f"min {min(values):7.2f}  max {max(values):7.2f}")


def histogram(centre: Sequence[float], differential: Sequence[float], path: str, title: str) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    figure, axes = plt.subplots(1, 2, figsize=(11, 4.2))
    for ax, values, label in ((axes[0], centre, "Settlement under the centre (mm)"),
                              (axes[1], differential, "Centre minus corner (mm)")):
        ax.hist(values, bins=50, color="#4878a8", edgecolor="white", linewidth=0.4)
        q = statistics.quantiles(values, n=20)
        for x, style in ((statistics.median(values), "-"), (q[0], "--"), (q[-1], "--")):
            ax.axvline(x, color="#c04040", linestyle=style, linewidth=1)
        ax.set_xlabel(label)
        ax.set_ylabel("Realisations")
    axes[0].set_title("Median (solid), 5% and 95% (dashed)", fontsize=9)
    figure.suptitle(title, fontsize=10)
    figure.tight_layout()
    figure.savefig(path, dpi=110)


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-n", "--count", type=int, default=2000, help="realisations (default 2000)")
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--png", default="monte_carlo.png", help="histogram file (default monte_carlo.png)")
    cluster = parser.add_mutually_exclusive_group()
    cluster.add_argument("--scheduler", help="address of a running Dask scheduler, e.g. tcp://10.0.0.5:8786")
    cluster.add_argument("--local-cluster", type=int, metavar="WORKERS", help="start a Dask LocalCluster")
    args = parser.parse_args(argv)

    client = None
    if args.scheduler or args.local_cluster:
        try:
            from dask.distributed import Client, LocalCluster
        except ImportError:
            print("Dask is not installed for this interpreter (Debian: python3-distributed)", file=sys.stderr)
            return 2
        if args.scheduler:
            client = Client(args.scheduler)
        else:
            client = Client(LocalCluster(n_workers=args.local_cluster, threads_per_worker=1,
                                         dashboard_address=None))
    started = time.perf_counter()
    try:
        rows = simulate(args.count, args.seed, client)
    finally:
        if client is not None:
            client.close()
    elapsed = time.perf_counter() - started
    good = [r for r in rows if not math.isnan(r[0])]
    centre, differential = [r[0] for r in good], [r[1] for r in good]
    where = "Dask" if client is not None else "this machine"
    print(f"{len(rows)} realisations on {where} in {elapsed:.1f} s; {len(rows) - len(good)} did not end normally")
    print(describe("centre settlement (mm)", centre))
    print(describe("differential (mm)", differential))
    for limit in (25.0, 50.0):
        share = sum(c > limit for c in centre) / len(centre)
        print(f"P(centre settlement > {limit:.0f} mm) = {share:.3f}")
    try:
        histogram(centre, differential, args.png,
                  f"4 m square footing, 150 KPA: {len(good)} realisations (seed {args.seed})")
        print(f"histogram: {args.png}")
    except ImportError:
        print("matplotlib is not installed: no histogram (Debian: python3-matplotlib)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
