#!/usr/bin/env python3
"""The WebAssembly modules under node, compared byte for byte with the native program.

    compare.py --native BUILD/cli/korval --web BUILD-WASM/web [--random N] [--work DIR]
               [--flavour scalar] [--flavour simd] [--no-fuzz]

Runs `korval run INPUT -o DIR --json DIR/STEM.json --html DIR/STEM.html
--csv DIR` natively and `node korval-node.mjs --results --batch` with each
module over the examples, the end-to-end fixtures, the input-data fuzz
corpus and N random problems (tests/reference/random_problem.py), every
input by the same absolute name and with the same SOURCE_DATE_EPOCH, and
compares the exit statuses, the names of the files each wrote (report, plot
data, trace, the JSON document and, on a normal end, both pictures, the
calculation report and both CSV files) and every byte of them. Masked: the
report's path line (the file's directory is the host's to say) and, in the
JSON document's list of files, the output directory, which differs between
the runs compared. Prints each difference, the counts per module, and exits 1 on any.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PATH_LINE = b"     Path to file locations      : "
EPOCH = "1700000000"


def collect_cases(work, random_count, with_fuzz):
    """(kind, absolute input path) of every case, each input in a directory
    of its own so that no two runs share their outputs' names."""
    sources = []
    for name in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        if name.endswith(".dat"):
            sources.append(("example", os.path.join(ROOT, "examples", name)))
    e2e = os.path.join(ROOT, "tests", "data", "e2e")
    for name in sorted(os.listdir(e2e)):
        if os.path.exists(os.path.join(e2e, name, "input.dat")):
            sources.append(("e2e", os.path.join(e2e, name, "input.dat")))
    if with_fuzz:
        corpus = os.path.join(ROOT, "fuzz", "corpus", "input_data")
        for name in sorted(os.listdir(corpus)):
            sources.append(("fuzz", os.path.join(corpus, name)))
    if random_count > 0:
        out = os.path.join(work, "random")
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "reference", "random_problem.py"),
                        "--seed", "25", "--count", str(random_count), "--out", out], check=True)
        for name in sorted(os.listdir(out)):
            engine = os.path.join(out, name, "engine")
            with open(os.path.join(engine, "names.dat"), "rb") as f:
                records = f.read().replace(b"\r\n", b"\n").split(b"\n")
            sources.append(("random", os.path.normpath(os.path.join(engine, records[4].decode().strip()))))
    cases = []
    for n, (kind, source) in enumerate(sources):
        directory = os.path.join(work, "inputs", "%05d" % n)
        os.makedirs(directory)
        target = os.path.join(directory, os.path.basename(source))
        shutil.copyfile(source, target)
        cases.append((kind, "%05d" % n, target))
    return cases


def masked(name, data, directory):
    if name.endswith(".json"):
        return data.replace((directory + "/").encode(), b"DIR/")
    if not name.endswith(".rpt"):
        return data
    lines = data.split(b"\r\n")
    return b"\r\n".join(PATH_LINE if line.startswith(PATH_LINE) else line for line in lines)


def outputs(directory):
    if not os.path.isdir(directory):
        return {}
    files = {}
    for name in sorted(os.listdir(directory)):
        with open(os.path.join(directory, name), "rb") as f:
            files[name] = masked(name, f.read(), directory)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--native", required=True, help="the native korval program")
    parser.add_argument("--web", required=True, help="the built web directory (korval-node.mjs and the modules)")
    parser.add_argument("--node", default="node")
    parser.add_argument("--flavour", action="append", choices=["scalar", "simd"])
    parser.add_argument("--random", type=int, default=400)
    parser.add_argument("--no-fuzz", action="store_true")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    flavours = args.flavour or ["scalar", "simd"]
    work = os.path.abspath(args.work or os.path.join(args.web, "..", "wasm-compare"))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    env = dict(os.environ, SOURCE_DATE_EPOCH=EPOCH, TZ="UTC")
    env.pop("KORVAL_KERNELS", None)

    cases = collect_cases(work, args.random, not args.no_fuzz)

    def native(case):
        _, ident, path = case
        out = os.path.join(work, "native", ident)
        stem = os.path.splitext(os.path.basename(path))[0]
        done = subprocess.run([args.native, "run", "--quiet", path, "-o", out, "--json", os.path.join(out, stem + ".json"),
                               "--html", os.path.join(out, stem + ".html"), "--csv", out],
                              env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        return done.returncode

    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        native_status = dict(zip((c[1] for c in cases), pool.map(native, cases)))

    failures = 0
    summary = []
    for flavour in flavours:
        listing = os.path.join(work, flavour + ".list")
        with open(listing, "w") as f:
            for _, ident, path in cases:
                f.write("%s\t%s\n" % (path, os.path.join(work, flavour, ident)))
        done = subprocess.run([args.node, os.path.join(args.web, "korval-node.mjs"), "--" + flavour, "--results", "--batch", listing],
                              env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=3600)
        statuses = {}
        for line in done.stdout.decode().splitlines():
            status, path = line.split("\t", 1)
            statuses[path] = int(status)
        if done.returncode != 0 or len(statuses) != len(cases):
            print("FAIL: %s: the node runner ended with %d after %d of %d inputs"
                  % (flavour, done.returncode, len(statuses), len(cases)))
            failures += 1
        counts = {}
        same_files = 0
        bad = 0
        for kind, ident, path in cases:
            counts[kind] = counts.get(kind, 0) + 1
            mine = outputs(os.path.join(work, flavour, ident))
            theirs = outputs(os.path.join(work, "native", ident))
            problems = []
            if statuses.get(path) != native_status[ident]:
                problems.append("status %s, natively %s" % (statuses.get(path), native_status[ident]))
            if sorted(mine) != sorted(theirs):
                problems.append("files %s, natively %s" % (sorted(mine), sorted(theirs)))
            for name in sorted(set(mine) & set(theirs)):
                if mine[name] != theirs[name]:
                    problems.append("%s differs" % name)
                else:
                    same_files += 1
            if problems:
                bad += 1
                print("FAIL: %s %s %s: %s" % (flavour, kind, path, "; ".join(problems)))
        failures += bad
        summary.append("%s: %d inputs (%s), %d files identical, %d inputs differ"
                       % (flavour, len(cases), ", ".join("%d %s" % (v, k) for k, v in counts.items()), same_files, bad))
    for line in summary:
        print(line)
    total = len(cases) * len(flavours)
    print("%d passed, %d failed" % (total - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
