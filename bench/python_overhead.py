#!/usr/bin/env python3
"""What the Python package adds to the engine's time, and how run_many
scales, for a package against the same libkorval:

    /usr/bin/python3 bench/python_overhead.py [--library build/libkorval.so]
        [--before REV] [--repeats 7] [--runs 200]

For each package (this tree's, and with --before the python/korval of git
revision REV) in its own process: the median time of the C API alone doing
what korval.run asks of it (read and check, then execute with the outputs
in memory, on one handle kept from run to run as a C host does), of
korval.run on the same file, of korval.run and reading every
sublayer result, and of run_many over --runs runs with 1 and with 2
workers. Prints the ratios side by side: by the wall clock, and by the
calling thread's processor time (which leaves out the waits for a
processor on a machine shared with other work), and run_many's speed-up
beside the one the C API alone gets on threads at the same moment.
"""
import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

SOURCE = Path(__file__).resolve().parents[1]

# A footing group on two clays: 2 layers to 30 ft (60 sublayers), 25
# points, 4 rectangles, 2 circles and two 2:1 areas.
TYPICAL = """TYPICAL PROBLEM
BENCHMARK
1
2 2 25 6
1 10.0 115.0 1 1.0
2 30.0 125.0 2 1.0
1 3
SOFT CLAY
0.01 0.01
2.0 2.0
6.0 8.0
2 3
STIFF CLAY
0.2 1.0
0.8 4.0
2.0 12.0
""" + "".join(f"{j + 1} {2.0 * (j % 5) - 4.0} {2.0 * (j // 5) - 4.0} 1\n" for j in range(25)) + """F1
1 0.0 0.0 6.0 4.0 0.0 2.0 0.0
F2
1 8.0 0.0 3.0 3.0 0.0 1.5 0.0
F3
1 -6.0 5.0 5.0 2.0 0.5 1.0 10.0
F4
1 2.0 -7.0 10.0 1.5 0.0 0.8 0.0
T1
2 -3.0 -3.0 4.0 0.0 0.0 3.0 0.0
T2
2 5.0 6.0 8.0 0.0 0.0 2.5 10.0
2
1
0 0.0 3.0 4.0 4.0 0.0 1.0 3.0 50.0
0 -4.0 0.0 2.0 6.0 0.0 1.0 3.0 30.0
"""


def measure(args):
    import warnings
    import korval
    warnings.simplefilter("ignore")
    path = os.path.join(args.work, "typical.dat")
    lib = ctypes.CDLL(args.library)
    lib.korval_run_new.restype = ctypes.c_void_p
    for name in ("korval_run_free", "korval_run_set_input_file", "korval_run_set_output", "korval_run_execute",
                 "korval_run_check"):
        getattr(lib, name).argtypes = [ctypes.c_void_p] + ([ctypes.c_char_p] if name == "korval_run_set_input_file"
                                                           else [ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
                                                           if name == "korval_run_set_output" else [])

    # A C host keeps its handle from run to run, describing each run anew.
    handle = lib.korval_run_new()

    def engine(h=handle):
        lib.korval_run_set_input_file(h, path.encode())
        for which, name in enumerate((b"typical.rpt", b"typical.plt", b"typical.trc")):
            lib.korval_run_set_output(h, which, name, 1)
        lib.korval_run_check(h)
        assert lib.korval_run_execute(h) == 0

    def engine_threads(threads):
        # The same runs through the C API alone on threads of their own, a
        # handle each (ctypes lets go of the interpreter's lock in every
        # call): what the machine allows run_many.
        import threading

        def share():
            h = lib.korval_run_new()
            for _ in range(args.runs // threads):
                engine(h)
            lib.korval_run_free(h)
        pool = [threading.Thread(target=share) for _ in range(threads)]
        for t in pool:
            t.start()
        for t in pool:
            t.join()

    def run():
        assert korval.run(path).status == 0

    def run_and_read():
        # Every sublayer result: as compact columns, or as the objects a
        # package without them has.
        r = korval.run(path)
        if hasattr(r, "columns"):
            r.columns("sublayers")
            r.columns("settlements")
        else:
            r.sublayers
            [p.sublayers for p in r.points]

    engine()
    run()
    # Interleaved: each repeat times every kind once, one after the other,
    # so that a change of the machine's load between repeats touches them
    # alike; the ratios are taken within a repeat, then their median.
    inner = 20
    paths = [path] * args.runs
    kinds = {"engine": lambda: [engine() for _ in range(inner)], "run": lambda: [run() for _ in range(inner)],
             "run_and_read": lambda: [run_and_read() for _ in range(inner)],
             "run_many_1": lambda: korval.run_many(paths, workers=1, progress=False),
             "run_many_2": lambda: korval.run_many(paths, workers=2, progress=False),
             "engine_many_1": lambda: engine_threads(1), "engine_many_2": lambda: engine_threads(2)}
    times = {kind: [] for kind in kinds}
    # The single-threaded kinds' processor time too (of this thread only): on
    # a machine shared with other work it leaves out the time spent waiting
    # for a processor, which the wall clock counts to whichever kind it hits.
    cpu = {kind: [] for kind in kinds if "many" not in kind}
    for _ in range(args.repeats):
        for kind, work in kinds.items():
            start, start_cpu = time.perf_counter(), time.thread_time()
            work()
            times[kind].append((time.perf_counter() - start) / (1 if "many" in kind else inner))
            if kind in cpu:
                cpu[kind].append((time.thread_time() - start_cpu) / inner)
    out = {kind: statistics.median(values) for kind, values in times.items()}
    out["overhead"] = statistics.median((r - e) / e for r, e in zip(times["run"], times["engine"]))
    out["overhead_read"] = statistics.median((r - e) / e for r, e in zip(times["run_and_read"], times["engine"]))
    out["engine_cpu"] = statistics.median(cpu["engine"])
    out["overhead_cpu"] = statistics.median((r - e) / e for r, e in zip(cpu["run"], cpu["engine"]))
    out["overhead_read_cpu"] = statistics.median((r - e) / e for r, e in zip(cpu["run_and_read"], cpu["engine"]))
    out["speedup"] = statistics.median(a / b for a, b in zip(times["run_many_1"], times["run_many_2"]))
    out["engine_speedup"] = statistics.median(a / b for a, b in zip(times["engine_many_1"], times["engine_many_2"]))
    # What run_many keeps of the speed-up the machine gives the C API alone
    # at that moment (1.0: all of it), within each repeat.
    out["speedup_kept"] = statistics.median(
        (a / b) / (c / d) for a, b, c, d in zip(times["run_many_1"], times["run_many_2"], times["engine_many_1"],
                                                times["engine_many_2"]))
    print(json.dumps(out))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", default=str(SOURCE / "build" / "libkorval.so"))
    parser.add_argument("--before", help="a git revision whose python/korval is measured too")
    parser.add_argument("--repeats", type=int, default=7)
    parser.add_argument("--runs", type=int, default=200)
    parser.add_argument("--measure", help=argparse.SUPPRESS)
    parser.add_argument("--work", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.measure:
        sys.path.insert(0, args.measure)
        measure(args)
        return

    with tempfile.TemporaryDirectory() as work:
        Path(work, "typical.dat").write_text(TYPICAL)
        packages = {"after": str(SOURCE / "python")}
        if args.before:
            old = Path(work, "before", "korval")
            old.mkdir(parents=True)
            names = subprocess.run(["git", "-C", str(SOURCE), "ls-tree", "--name-only", f"{args.before}:python/korval"],
                                   check=True, capture_output=True, text=True).stdout.split()
            for name in names:
                data = subprocess.run(["git", "-C", str(SOURCE), "show", f"{args.before}:python/korval/{name}"],
                                      check=True, capture_output=True).stdout
                (old / name).write_bytes(data)
            packages = {"before": str(old.parent), **packages}
        env = dict(os.environ, KORVAL_LIBRARY=args.library)
        figures = {}
        for label, package in packages.items():
            out = subprocess.run([sys.executable, __file__, "--measure", package, "--work", work, "--library",
                                  args.library, "--repeats", str(args.repeats), "--runs", str(args.runs)],
                                 check=True, capture_output=True, text=True, env=env).stdout
            figures[label] = json.loads(out)
    cpu = next((line.split(":", 1)[1].strip() for line in open("/proc/cpuinfo") if line.startswith("model name")), "?")
    print(f"CPU: {cpu}, {os.cpu_count()} processors; load average {os.getloadavg()[0]:.2f}")
    print(f"typical problem, medians of {args.repeats} interleaved repeats (ratios within a repeat); "
          f"run_many over {args.runs} runs")
    print(f"{'':44}" + "".join(f"{label:>12}" for label in figures))
    rows = [("C API alone (check + execute), ms", lambda f: f"{1000 * f['engine']:.3f}"),
            ("korval.run, ms", lambda f: f"{1000 * f['run']:.3f}"),
            ("Python's overhead / engine time", lambda f: f"{f['overhead']:.1%}"),
            ("... and every sublayer result as columns", lambda f: f"{f['overhead_read']:.1%}"),
            ("C API alone, thread's processor time, ms", lambda f: f"{1000 * f['engine_cpu']:.3f}"),
            ("overhead / engine, processor time", lambda f: f"{f['overhead_cpu']:.1%}"),
            ("... and every result as columns", lambda f: f"{f['overhead_read_cpu']:.1%}"),
            ("run_many, 1 worker, s", lambda f: f"{f['run_many_1']:.3f}"),
            ("run_many, 2 workers, s", lambda f: f"{f['run_many_2']:.3f}"),
            ("run_many speed-up, 2 workers over 1", lambda f: f"{f['speedup']:.2f}"),
            ("the C API alone, 2 threads over 1", lambda f: f"{f['engine_speedup']:.2f}"),
            ("run_many's speed-up / the C API's", lambda f: f"{f['speedup_kept']:.2f}")]
    for name, cell in rows:
        print(f"{name:44}" + "".join(f"{cell(f):>12}" for f in figures.values()))


if __name__ == "__main__":
    main()
