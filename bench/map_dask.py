#!/usr/bin/env python3
"""A map on a Dask LocalCluster against the same map on this process's
threads, as ratios in one run (the machine may be shared):

    bench/map_dask.py [--spacing D] [--workers N]

It maps the warehouse of examples/site_map.py on one thread, on two
threads, and on a LocalCluster of N worker processes (one thread each),
checks that the three maps hold the same bits, and prints the times, the
cluster's start-up time, and the processor time the process and the
workers had (a shared machine gives fewer cores than asked for; the
processor time against one thread's tells what the second thread or the
cluster costs whatever the machine's load).
"""
import argparse
import struct
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "python"))
sys.path.insert(0, str(ROOT / "examples"))

import korval  # noqa: E402
import site_map  # noqa: E402


def timed(function):
    wall, cpu = time.perf_counter(), time.process_time()
    value = function()
    return value, time.perf_counter() - wall, time.process_time() - cpu


def same_bits(a, b):
    def raw(m):
        return b"".join(struct.pack("<%df" % len(row), *(float(v) for v in row)) for row in m.settlement)
    return a.shape == b.shape and raw(a) == raw(b)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--spacing", type=float, default=0.1)
    parser.add_argument("--workers", type=int, default=2)
    args = parser.parse_args()
    from dask.distributed import Client, LocalCluster

    problem = site_map.warehouse()
    one, t1, c1 = timed(lambda: korval.map(problem, spacing=args.spacing, threads=1))
    two, t2, c2 = timed(lambda: korval.map(problem, spacing=args.spacing, threads=2))
    started = time.perf_counter()
    cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1, processes=True, dashboard_address=None)
    client = Client(cluster)
    startup = time.perf_counter() - started
    try:
        # The workers' processor time, read on each worker before and after.
        before = client.run(time.process_time)
        remote, td, _ = timed(lambda: korval.map(problem, spacing=args.spacing, client=client))
        after = client.run(time.process_time)
        cd = sum(after[w] - before[w] for w in after if w in before)
    finally:
        client.close()
        cluster.close()
    ny, nx = one.shape
    print(f"map of {nx} x {ny} = {nx * ny} nodes (warehouse of examples/site_map.py, spacing {args.spacing} m)")
    print(f"1 thread:            {t1:8.2f} s   ({c1 / t1:.2f} cores busy)")
    print(f"2 threads:           {t2:8.2f} s   ({c2 / t2:.2f} cores busy; {t1 / t2:.2f} times faster than 1)")
    print(f"LocalCluster({args.workers}) start: {startup:8.2f} s")
    print(f"LocalCluster({args.workers}):     {td:8.2f} s   ({cd / td:.2f} cores busy in the workers; {td / t2:.2f} times "
          f"the 2-thread time)")
    print(f"processor time against 1 thread: 2 threads {c2 / c1:.3f}, LocalCluster({args.workers}) workers {cd / c1:.3f}")
    print(f"same bits: 2 threads {same_bits(one, two)}, Dask {same_bits(one, remote)}")
    return 0 if same_bits(one, two) and same_bits(one, remote) else 1


if __name__ == "__main__":
    sys.exit(main())
