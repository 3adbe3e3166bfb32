#!/usr/bin/env python3
"""Settlement map of a site of many footings, here or on a Dask cluster.

A warehouse on a 6 x 5 grid of column footings (the edge and corner
columns lighter than the inner ones) and a slab-on-grade fill over its
floor, on 2 m of sand, 8 m of soft clay and stiff clay below. Every node of
the map is a settlement point of its own, computed exactly as a run with
that point alone would compute it; the map is the same to the last bit
wherever it is computed:

    python3 examples/site_map.py                              # this machine, 2 threads
    python3 examples/site_map.py --local-cluster 2            # a Dask LocalCluster of 2 workers
    python3 examples/site_map.py --scheduler tcp://HOST:8786  # a running Dask cluster

It prints the largest settlement, the steepest slope between adjacent nodes
as an angular distortion (1/N), the times, and (with --csv) writes the grid.
On a cluster every worker needs the korval package and libkorval (see
examples/monte_carlo.py).
"""
from __future__ import annotations

import argparse
import sys
import time
from pathlib import Path
from typing import Optional, Sequence

try:
    import korval
except ImportError:  # run from a source tree without installing the package
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
    import korval

BAYS_X, BAYS_Y, BAY = 6, 5, 9.0  # columns and their spacing (m)


def warehouse() -> korval.Problem:
    """The footings, the floor fill and the soil."""
    areas = []
    for i in range(BAYS_X):
        for j in range(BAYS_Y):
            edge = i in (0, BAYS_X - 1) or j in (0, BAYS_Y - 1)
            size, load = (2.0, 180.0) if edge else (2.8, 220.0)
            areas.append(korval.Rectangle(i * BAY, j * BAY, size, size, load=load, elevation=2.0,
                                          id=f"C{i + 1}{j + 1}"))
    length, width = (BAYS_X - 1) * BAY + 6.0, (BAYS_Y - 1) * BAY + 6.0
    fill = korval.TwoToOneArea(center_x=(BAYS_X - 1) * BAY / 2, center_y=(BAYS_Y - 1) * BAY / 2, length_x=length,
                               length_y=width, elevation=0.0, upper_depth=0.0, lower_depth=2.0,
                               load=18.0 * length * width)
    return korval.Problem(
        title=("WAREHOUSE ON 30 COLUMN FOOTINGS AND A FLOOR FILL", "SETTLEMENT MAP OF THE WHOLE SITE"),
        units=korval.UnitSystem.SI,
        layers=[korval.Layer(2.0, 19.0, 1), korval.Layer(10.0, 17.0, 2), korval.Layer(25.0, 20.0, 3)],
        curves=[korval.Curve("SAND", slope=0.6),
                korval.Curve("SOFT CLAY", pairs=[(0.2, 20.0), (0.8, 80.0), (1.8, 200.0), (3.4, 400.0), (6.0, 800.0)]),
                korval.Curve("STIFF CLAY", slope=-0.00167)],
        points=[korval.Point(2 * BAY, 2 * BAY, 2), korval.Point(0.0, 0.0, 2)],
        areas=areas, two_to_one_areas=[fill], spread_level=1)


def steepest(site: korval.Map) -> tuple:
    """The largest angular distortion between adjacent nodes: (value, where)."""
    best = (0.0, None)
    per_length = 1000.0 if site.units.length == "m" else 12.0
    ny, nx = site.shape
    for j in range(ny):
        for i in range(nx):
            for di, dj in ((1, 0), (0, 1)):
                if i + di < nx and j + dj < ny:
                    d = abs(float(site.settlement[j][i]) - float(site.settlement[j + dj][i + di]))
                    dist = abs(float(site.x[i + di]) - float(site.x[i])) + abs(float(site.y[j + dj]) - float(site.y[j]))
                    if d / (dist * per_length) > best[0]:
                        best = (d / (dist * per_length), (float(site.x[i]), float(site.y[j])))
    return best


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--spacing", type=float, default=0.25, help="distance between nodes in m (default 0.25)")
    parser.add_argument("--threads", type=int, default=2, help="threads of a local map (default 2)")
    parser.add_argument("--csv", help="write the grid to this CSV file")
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
        started = time.perf_counter()
        if args.scheduler:
            client = Client(args.scheduler)
        else:
            client = Client(LocalCluster(n_workers=args.local_cluster, threads_per_worker=1, dashboard_address=None))
        print(f"cluster ready in {time.perf_counter() - started:.1f} s: "
              f"{len(client.scheduler_info()['workers'])} workers")
    problem = warehouse()
    started = time.perf_counter()
    try:
        site = korval.map(problem, spacing=args.spacing, threads=args.threads, client=client, name="warehouse.dat")
    finally:
        if client is not None:
            client.close()
    elapsed = time.perf_counter() - started
    ny, nx = site.shape
    where = "Dask" if client is not None else f"this machine, {args.threads} threads"
    print(f"map of {nx} x {ny} = {nx * ny} nodes on {where} in {elapsed:.1f} s")
    flat = [(float(site.settlement[j][i]), float(site.x[i]), float(site.y[j])) for j in range(ny) for i in range(nx)]
    top = max(flat)
    print(f"largest settlement {top[0]:.1f} {site.units.settlement} at x {top[1]:g}, y {top[2]:g} {site.units.length}")
    distortion, at = steepest(site)
    if at is not None:
        print(f"largest angular distortion 1/{1 / distortion:.0f} next to x {at[0]:g}, y {at[1]:g}")
    if args.csv:
        site.to_frame().to_csv(args.csv, index=False)
        print(f"grid: {args.csv}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
