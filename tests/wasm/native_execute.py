#!/usr/bin/env python3
"""Times korval_run_execute of the native library on one input, as the page
times its module's: the input and the three outputs in memory, nothing else
in the time.

    native_execute.py --library BUILD/libkorval.so --input FILE [--repetitions N]

Prints the milliseconds of each repetition on a line of its own; the kernel
set is the one the library chooses (KORVAL_KERNELS=sse2 forces SSE2).
"""
import argparse
import ctypes
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--library", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--repetitions", type=int, default=3)
    args = parser.parse_args()
    lib = ctypes.CDLL(args.library)
    lib.korval_run_new.restype = ctypes.c_void_p
    lib.korval_run_free.argtypes = [ctypes.c_void_p]
    lib.korval_run_set_input_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t]
    lib.korval_run_set_output.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
    lib.korval_run_execute.argtypes = [ctypes.c_void_p]
    with open(args.input, "rb") as f:
        text = f.read()
    run = lib.korval_run_new()
    lib.korval_run_set_input_text(run, b"input.dat", text, len(text))
    for which, name in ((0, b"input.rpt"), (1, b"input.plt"), (2, b"input.trc")):
        lib.korval_run_set_output(run, which, name, 1)
    for _ in range(args.repetitions):
        started = time.perf_counter()
        status = lib.korval_run_execute(run)
        elapsed = (time.perf_counter() - started) * 1000.0
        if status != 0:
            print("status %d" % status, file=sys.stderr)
            return 1
        print("%.3f" % elapsed)
    lib.korval_run_free(run)
    return 0


if __name__ == "__main__":
    sys.exit(main())
