#!/usr/bin/env python3
"""A minimal foreign host of the settlement engine, written with ctypes.

It shows the whole calling contract: write the job file "names.dat" and the
input data file into a directory, make that directory current, call
IKORVAL(4, 0), and read the files the engine wrote. Here it prints the total
settlement of every point from the plot data file.

    python3 examples/host.py [--library build/libKORVAL2020_DLL.so] INPUT.dat
"""
import argparse
import ctypes
import os
import shutil
import sys
import tempfile

STATUS = {
    0: "normal end",
    1: "request rejected (request code not 4)",
    11: "a compressibility curve declares more than 48 pairs",
    12: "loaded-area errors (see the report)",
    13: "a curve pressure is 0.0 (see Table 3)",
    14: "input error (see the report or the console)",
    15: "output error (a file could not be written)",
}


def load_engine(path):
    engine = ctypes.CDLL(os.path.abspath(path))
    entry = engine.IKORVAL
    entry.argtypes = [ctypes.c_int32, ctypes.c_int32]  # request code, reserved
    entry.restype = ctypes.c_int32                      # status
    return entry


def read_totals(plot_path):
    """The points of a plot data file as (position, x, y, total settlement)."""
    with open(plot_path, "r", newline="") as f:
        lines = [line.rstrip("\r\n") for line in f]
    i = 0
    # Loaded areas: blocks of "LDS", a cumulative count, then two records per area.
    done = 0
    while lines[i] == "LDS":
        last = int(lines[i + 1])
        i += 2 + 2 * (last - done)
        done = last
    count = int(lines[i])
    i += 1
    points = []
    for _ in range(count):
        position = int(lines[i][1:])
        values = lines[i + 1]
        # Three fields of 15 columns each.
        x, y, total = (float(values[k:k + 15]) for k in (0, 15, 30))
        points.append((position, x, y, total))
        i += 2
    if lines[i] != "END":
        raise ValueError("plot data file does not end with END")
    return points


def run(library, input_file):
    entry = load_engine(library)
    work = tempfile.mkdtemp(prefix="korval-host-")
    try:
        shutil.copy(input_file, os.path.join(work, "problem.dat"))
        with open(os.path.join(work, "names.dat"), "w", newline="") as job:
            job.write("\r\n".join([
                "python host",          # version text shown in the banner
                "Run from examples/host.py",
                "",
                "0",                    # user number
                "problem.dat",          # input data file
                "problem.rpt",          # report
                "problem.plt",          # plot data
                "problem.trc",          # trace
            ]) + "\r\n")
        previous = os.getcwd()
        os.chdir(work)
        try:
            status = entry(4, 0)
        finally:
            os.chdir(previous)
        print(f"status {status}: {STATUS.get(status, 'unknown')}")
        if status != 0:
            return status
        print(f"{'point':>5} {'x':>10} {'y':>10} {'settlement':>12}")
        for position, x, y, total in read_totals(os.path.join(work, "problem.plt")):
            print(f"{position:5d} {x:10.3f} {y:10.3f} {total:12.3f}")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("input", help="input data file")
    parser.add_argument("--library", default=os.environ.get("KORVAL_LIBRARY", "build/libKORVAL2020_DLL.so"),
                        help="path of the engine's shared library")
    args = parser.parse_args()
    sys.exit(run(args.library, args.input))


if __name__ == "__main__":
    main()
