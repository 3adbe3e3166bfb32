#!/usr/bin/env python3
"""Run one input data file with the korval Python package and print the
status and the points' total settlements.

    python3 examples/host.py [--library build/libkorval.so] [-o DIR] INPUT.dat

The run happens in this process through libkorval's reentrant API: no job
file, no temporary copy, no change of directory. The report, plot data and
trace files are written next to the input (or in DIR) as INPUT.rpt, .plt and
.trc; the engine's console lines are kept in the result, and printed with
--verbose. Without --library the package finds the library itself
(KORVAL_LIBRARY, beside the package, the system's search path).
"""
import argparse
import os
import sys
from pathlib import Path

try:
    import korval
except ImportError:  # a source tree: use its package without installing it
    sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "python"))
    import korval


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("input", help="input data file")
    parser.add_argument("--library", help="path of libkorval (default: found by the package)")
    parser.add_argument("-o", "--output-dir", help="directory for the report, plot and trace files")
    parser.add_argument("-v", "--verbose", action="store_true", help="print the engine's console lines")
    args = parser.parse_args(argv)
    if args.library:
        os.environ["KORVAL_LIBRARY"] = args.library
    source = Path(args.input)
    folder = Path(args.output_dir) if args.output_dir else source.parent
    folder.mkdir(parents=True, exist_ok=True)
    names = {k: folder / (source.stem + ext) for k, ext in (("report", ".rpt"), ("plot", ".plt"), ("trace", ".trc"))}
    try:
        result = korval.run(source, version_text="python host", user_lines=("Run from examples/host.py", ""),
                            **names)
    except (korval.InputError, korval.OutputError) as error:
        print(f"status {14 if isinstance(error, korval.InputError) else 15}: {error}")
        return 14 if isinstance(error, korval.InputError) else 15
    if args.verbose:
        print("\n".join(result.console))
    print(f"status {result.status}: {result.status_text.split(':')[0]}")
    print(f"report {names['report']}, plot data {names['plot']}, trace {names['trace']}")
    if not result.ok:
        return result.status
    u = result.units
    print(f"{'point':>5} {'x (' + u.length + ')':>10} {'y (' + u.length + ')':>10} "
          f"{'settlement (' + u.settlement + ')':>18}")
    for p in result.points:
        print(f"{p.number:5d} {p.x:10.3f} {p.y:10.3f} {p.total_settlement:18.3f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
