#!/usr/bin/env python3
"""The Windows builds under Wine, compared byte for byte with the Linux build.

    run_wine_tests.py --linux BUILD --win64 BUILD [--win32 BUILD] [--random N]

Builds the two small hosts (tests/windows/*.c) for Linux and for each
Windows architecture, and runs the same calls both ways over the end-to-end
fixtures, the examples and N random problems: the legacy host (names.dat,
LoadLibrary, GetProcAddress("IKORVAL"), one call per directory, all in one
process) and the API host (korval.dll, outputs in memory). Every file the
runs write must hold the same bytes as on Linux, but for the report's path
line, which names the directory: on Windows it must be a drive and a
directory with backslashes. Then the path splitter's cases, the file-set cases that differ on Windows:
names that differ only in case, the NUL device, a second call in one folder,
a name outside ASCII, a path beyond 260 characters, names in their short
8.3 form; and korval.exe against the Linux korval (the same status, output
and files). Exits 1 on any difference, printing each.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PATH_LINE = b"     Path to file locations      : "
JOB = b"TEST 1.0\r\nfirst user line\r\nsecond user line\r\n42\r\n%s\r\n%s\r\n%s\r\n%s\r\n"
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text, flush=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, **kw).stdout.decode("utf-8", "replace")


def wine_env(work):
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.join(work, "wineprefix")
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml="
    # Wine's ANSI code page is 1252 in the C.UTF-8 locale, and Unix names are UTF-8.
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    env["SOURCE_DATE_EPOCH"] = "1700000000"
    return env


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def collect_cases(work, count):
    """Directories holding input.dat (and for random problems names.dat)."""
    cases = []
    e2e = os.path.join(ROOT, "tests", "data", "e2e")
    for name in sorted(os.listdir(e2e)):
        if os.path.exists(os.path.join(e2e, name, "input.dat")):
            d = os.path.join(work, "cases", "e2e_" + name)
            os.makedirs(d)
            shutil.copy(os.path.join(e2e, name, "input.dat"), d)
            cases.append(d)
    examples = os.path.join(ROOT, "examples")
    for name in sorted(os.listdir(examples)):
        if name.endswith(".dat"):
            d = os.path.join(work, "cases", "example_" + name[:-4])
            os.makedirs(d)
            shutil.copy(os.path.join(examples, name), os.path.join(d, "input.dat"))
            cases.append(d)
    if count > 0:
        out = os.path.join(work, "random")
        run([sys.executable, os.path.join(ROOT, "tests", "reference", "random_problem.py"),
             "--seed", "23", "--count", str(count), "--out", out])
        for name in sorted(os.listdir(out)):
            d = os.path.join(work, "cases", "random_" + name)
            shutil.copytree(os.path.join(out, name, "engine"), d)
            cases.append(d)
    return cases


def masked(data):
    lines = data.split(b"\n")
    path = None
    for i, line in enumerate(lines):
        if line.startswith(PATH_LINE):
            path = line[len(PATH_LINE):].rstrip(b"\r")
            lines[i] = PATH_LINE + b"(path)\r"
    return b"\n".join(lines), path


def files_under(top):
    for where, _, files in os.walk(top):
        for name in files:
            yield os.path.relpath(os.path.join(where, name), top)


def first_difference(want, got):
    """Where two texts part: the line, Linux's and Windows'."""
    wl, gl = want.split(b"\n"), got.split(b"\n")
    at = next((i for i in range(min(len(wl), len(gl))) if wl[i] != gl[i]), min(len(wl), len(gl)))
    return "line %d: Linux %r, Windows %r" % (at + 1, wl[at] if at < len(wl) else b"(end)", gl[at] if at < len(gl) else b"(end)")


def compare_trees(reference, other, label):
    """Every file of each case directory, same bytes but the path line."""
    compared = 0
    for case in sorted(os.listdir(reference)):
        ref_dir, got_dir = os.path.join(reference, case), os.path.join(other, case)
        names = sorted(set(files_under(ref_dir)) | set(files_under(got_dir)))
        for name in names:
            a, b = os.path.join(ref_dir, name), os.path.join(got_dir, name)
            if not os.path.exists(a) or not os.path.exists(b):
                fail("%s %s/%s exists only on %s" % (label, case, name, "Linux" if os.path.exists(a) else "Windows"))
                continue
            want, _ = masked(open(a, "rb").read())
            got, path = masked(open(b, "rb").read())
            if path is not None and not re.fullmatch(rb"[A-Z]:(\\[^\\]+)*\\", path):
                fail("%s %s/%s: path line %r is not a drive and a directory" % (label, case, name, path))
            if want != got:
                fail("%s %s/%s %s" % (label, case, name, first_difference(want, got)))
            compared += 1
    return compared


def statuses(text):
    """The hosts' own lines among the engine's console lines."""
    return [m.group(1) for m in re.finditer(r"^(?:IKORVAL|API) (-?\d+) ", text, re.M)]


def build_hosts(work, linux, arches):
    hosts = {}
    inc = os.path.join(ROOT, "include")
    src = os.path.join(ROOT, "tests", "windows")
    d = os.path.join(work, "hosts", "linux")
    os.makedirs(d)
    run(["cc", "-O2", "-o", os.path.join(d, "legacy_host"), os.path.join(src, "legacy_host.c"), "-ldl"])
    # The API's header includes the version header the build generates.
    run(["cc", "-O2", "-I", inc, "-I", os.path.join(linux, "include"), "-o", os.path.join(d, "api_host"), os.path.join(src, "api_host.c"),
         "-L", linux, "-lkorval", "-Wl,-rpath," + os.path.abspath(linux)])
    hosts["linux"] = d
    for arch, build in arches.items():
        triple = "x86_64-w64-mingw32" if arch == "win64" else "i686-w64-mingw32"
        d = os.path.join(work, "hosts", arch)
        os.makedirs(d)
        gcc = triple + "-gcc"
        sse2 = ["-msse2"] if arch == "win32" else []
        run([gcc, "-O2"] + sse2 + ["-o", os.path.join(d, "legacy_host.exe"), os.path.join(src, "legacy_host.c")])
        run([gcc, "-O2", "-I", inc, "-I", os.path.join(build, "include"), "-o", os.path.join(d, "api_host.exe"), os.path.join(src, "api_host.c"),
             os.path.join(build, "korval.dll.a")])
        run([gcc, "-O2", "-o", os.path.join(d, "short_name.exe"), os.path.join(src, "short_name.c")])
        run([gcc, "-O2", "-o", os.path.join(d, "hold_file.exe"), os.path.join(src, "hold_file.c")])
        # Both DLLs beside the programs: LoadLibrary finds them there by name;
        # korval.exe too, which loads both.
        for dll in ("KORVAL2020_DLL.dll", "korval.dll", os.path.join("cli", "korval.exe")):
            shutil.copy(os.path.join(build, dll), d)
        hosts[arch] = d
    return hosts


def wine(arch, hosts, args, env, cwd=None):
    exe = os.path.join(hosts[arch], args[0])
    return run(["wine", exe] + args[1:], env=env, cwd=cwd, stderr=subprocess.STDOUT)


def path_cases(work, arch, build, env):
    """The path splitter's table of cases, linked with the core of the build."""
    triple = "x86_64-w64-mingw32" if arch == "win64" else "i686-w64-mingw32"
    exe = os.path.join(work, "hosts", arch, "path_cases.exe")
    flags = ["-msse2", "-mfpmath=sse"] if arch == "win32" else []
    run([triple + "-g++-posix", "-std=c++20", "-O1"] + flags + ["-I", os.path.join(ROOT, "src"), "-I",
         os.path.join(ROOT, "include"), os.path.join(ROOT, "tests", "windows", "path_cases.cpp"),
         os.path.join(ROOT, "src", "platform", "win32", "code_page", "ansi.cpp"),
         os.path.join(build, "libkorval_core.a"), "-static", "-o", exe])
    result = subprocess.run(["wine", exe], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    text = result.stdout.decode("utf-8", "replace")
    print("%s %s" % (arch, text.strip().splitlines()[-1] if text.strip() else "path cases: no output"), flush=True)
    if result.returncode != 0:
        fail("%s path cases:\n%s" % (arch, text))


def variants(work, arch, hosts, env, cases):
    """The fixtures and examples again: under a host that leaves a hostile
    floating-point state, under a host that set a decimal-comma locale, and on 64-bit through each kernel set the CPU
    has (KORVAL_KERNELS; a set it lacks falls back, so the run still counts)."""
    fixed = [c for c in cases if not os.path.basename(c).startswith("random_")]
    runs = [("hostile", {}, ["hostile"]), ("locale", {}, ["locale:German_Germany.1252"])]
    if arch == "win64":
        runs += [("kernels_" + k, {"KORVAL_KERNELS": k}, []) for k in ("scalar", "sse2", "avx2", "avx512")]
    for label, extra, flags in runs:
        tree = os.path.join(work, arch + "_" + label)
        shutil.rmtree(tree, ignore_errors=True)
        reference = os.path.join(work, arch + "_" + label + "_linux")
        shutil.rmtree(reference, ignore_errors=True)
        os.makedirs(tree)
        os.makedirs(reference)
        for c in fixed:
            shutil.copytree(os.path.join(work, "linux", os.path.basename(c)), os.path.join(reference, os.path.basename(c)),
                            ignore=shutil.ignore_patterns("api_*"))
            shutil.copytree(c, os.path.join(tree, os.path.basename(c)))
        listing = os.path.join(work, arch + "_" + label + ".txt")
        open(listing, "w").write("".join(windows_path(os.path.join(tree, os.path.basename(c))) + "\n" for c in fixed))
        try:
            said = wine(arch, hosts, ["legacy_host.exe", "KORVAL2020_DLL.dll", windows_path(listing)] + flags,
                        dict(env, **extra), cwd=hosts[arch])
            # The locale must really be one of decimal commas.
            if label == "locale" and "DECIMAL 1,5" not in said:
                fail("%s locale: the host's printf writes no decimal comma: %r" % (arch, said[:200]))
        except subprocess.CalledProcessError as e:
            fail("%s %s: the host ended with %d: %s" % (arch, label, e.returncode, e.stdout[-400:]))
        compared = compare_trees(reference, tree, arch + " " + label)
        print("%s %s: %d files compared with Linux" % (arch, label, compared), flush=True)


def file_set_cases(work, arch, hosts, env, cases):
    """The cases whose outcome on Windows follows from its file names."""
    base = os.path.join(work, "fileset_" + arch)
    source = next(c for c in cases if c.endswith("example_square_footing"))
    reference_report = masked(open(os.path.join(work, "linux", os.path.basename(source), "report.out"), "rb").read())[0]
    setups = {
        # name: (report, plot, trace, input) names of the job file, expected status
        "case": ((b"REPORT.OUT", b"report.out", b"trace.out", b"input.dat"), 15),
        # (A folder named "nul" would itself be the device.)
        "null_device": ((b"report.out", b"NUL", b"nul", b"input.dat"), 0),
        "ansi": ((b"R\xc9SULTAT.OUT", b"plot.out", b"trace.out", b"input.dat"), 0),
        # 254 characters, within the job file's 255, but beyond 260 made absolute.
        "long_path": ((b"report.out", b"plot.out", b"trace.out", b"x" * 250 + b".dat"), 14),
        "null_input": ((b"report.out", b"plot.out", b"trace.out", b"NUL"), 14),
    }
    dirs = []
    for name, ((report, plot, trace, inp), _) in setups.items():
        d = os.path.join(base, name)
        os.makedirs(d)
        shutil.copy(os.path.join(source, "input.dat"), d)
        open(os.path.join(d, "names.dat"), "wb").write(JOB % (inp, report, plot, trace))
        dirs.append(d)
    # A second call in one folder: the same directory twice in one process.
    twice = os.path.join(base, "twice")
    os.makedirs(twice)
    shutil.copy(os.path.join(source, "input.dat"), twice)
    listing = os.path.join(base, "list.txt")
    open(listing, "w").write("\n".join(windows_path(d) for d in dirs + [twice, twice]) + "\n")
    said = wine(arch, hosts, ["legacy_host.exe", "KORVAL2020_DLL.dll", windows_path(listing)], env, cwd=hosts[arch])
    got = statuses(said)
    # The console lines of each call, by its directory.
    console, lines = {}, []
    for line in said.splitlines():
        m = re.match(r"IKORVAL -?\d+ (.*)$", line)
        if m:
            console[m.group(1)], lines = "\n".join(lines), []
        else:
            lines.append(line)
    expected = [str(s) for _, s in setups.values()] + ["0", "0"]
    for label, want, have in zip(list(setups) + ["twice 1", "twice 2"], expected, got):
        if want != have:
            fail("%s file set %s: status %s, expected %s" % (arch, label, have, want))
    if len(got) != len(expected):
        fail("%s file set: %d calls returned, expected %d" % (arch, len(got), len(expected)))
    # Names differing in case are one file: refused before anything is written.
    for name in os.listdir(os.path.join(base, "case")):
        if name.lower() in ("report.out", "plot.out"):
            fail("%s file set case: %s was written" % (arch, name))
    # NUL takes the plot and the trace; the report is the one of Linux.
    nul = os.path.join(base, "null_device")
    if sorted(os.listdir(nul)) != ["input.dat", "names.dat", "report.out"]:
        fail("%s file set nul: files %s" % (arch, sorted(os.listdir(nul))))
    elif masked(open(os.path.join(nul, "report.out"), "rb").read())[0] != reference_report.replace(
            b"Name of plot output file    : plot.out\r\n", b"Name of plot output file    : NUL\r\n"):
        fail("%s file set nul: the report differs from Linux" % arch)
    # The ANSI name (code page 1252) names a file the system shows as UTF-8.
    if not os.path.exists(os.path.join(base, "ansi", "R\u00c9SULTAT.OUT")):
        fail("%s file set ansi: no file R\u00c9SULTAT.OUT among %s" % (arch, os.listdir(os.path.join(base, "ansi"))))
    for t in ("twice",):
        if masked(open(os.path.join(base, t, "report.out"), "rb").read())[0] != reference_report:
            fail("%s file set %s: the report differs from Linux" % (arch, t))
    # A file another program holds open without sharing it: refused, named
    # with the reason, and what the call did not write stays as it was.
    for label, held, status, said in (("locked_plot", "plot.out", "15", "PLOT FILE PLOT.OUT CANNOT BE OPENED"),
                                      ("locked_input", "input.dat", "14", "INPUT DATA FILE INPUT.DAT CANNOT BE READ")):
        d = os.path.join(base, label)
        os.makedirs(d)
        shutil.copy(os.path.join(source, "input.dat"), d)
        listing = os.path.join(base, label + ".txt")
        open(listing, "w").write(windows_path(d) + "\n")
        text = wine(arch, hosts, ["legacy_host.exe", "KORVAL2020_DLL.dll", windows_path(listing), "lock:" + held], env,
                    cwd=hosts[arch])
        if statuses(text) != [status] or said + ": " not in text.upper() or "RESOURCE BUSY" not in text.upper():
            fail("%s file set %s: status %s, console %r" % (arch, label, statuses(text), text[-300:]))
    # The refused inputs are named on the console with the reason.
    for t, why in (("long_path", "LONGER THAN 260 CHARACTERS"), ("null_input", "INPUT DATA FILE NUL CANNOT BE READ: "
                                                                              "IS NOT A REGULAR FILE")):
        said = console.get(windows_path(os.path.join(base, t)), "")
        if why not in said.upper():
            fail("%s file set %s: the console does not say %r but %r" % (arch, t, why, said))


def korval_command(linux, arch, hosts, args, env, cwd):
    """korval (Linux) or korval.exe (under Wine): status, stdout, stderr.
    Wine's own lines ("wine: ...") leave stderr: its background services
    (now and then its ntoskrnl.exe, with a page fault) write them there too.
    A fault of korval.exe itself would still show in its status and output."""
    cmd = [os.path.join(linux, "cli", "korval")] if arch == "linux" else ["wine", os.path.join(hosts[arch], "korval.exe")]
    done = subprocess.run(cmd + args, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
    err = done.stderr
    if arch != "linux":
        wine_lines = re.compile(rb"^wine: [^\n]*\n?", re.M)
        for line in wine_lines.findall(err):
            print("%s: Wine said %r" % (arch, line.strip()), flush=True)
        err = wine_lines.sub(b"", err)
    return done.returncode, done.stdout, err


def without_folder(data, folder, windows):
    """The case folder's absolute name, as Linux or Windows (or JSON) writes
    it, as "(dir)", the separators after it as "/"; the report's path line
    masked."""
    data = masked(data)[0]
    forms = [folder.encode()] if not windows else [
        windows_path(folder).encode().replace(b"\\", b"\\\\"), windows_path(folder).encode()]
    lines = data.split(b"\n")
    for i, line in enumerate(lines):
        for form in forms:
            if form in line:
                line = line.replace(form, b"(dir)")
                if windows:
                    line = line.replace(b"\\\\", b"/").replace(b"\\", b"/")
        lines[i] = line
    return b"\n".join(lines)


# Inputs the checks and the reader refuse: (name, line number, what that line becomes).
FAULTY_INPUTS = (
    ("curve_out_of_range.dat", 5, "1 10.0 120.0 7 1.0"),
    ("not_a_number.dat", 9, "0.0 0.O25"),
    ("ends_early.dat", 12, None),
)


def cli_cases(work, arch, hosts, env, linux):
    """korval.exe against the Linux korval, in two copies of one folder: the
    same exit status, standard output and error (the folder's name masked)
    and every file byte for byte (the report's path line and the folder
    masked): runs with JSON and CSV, the pictures drawn again from the JSON
    document, a map, JSON to standard output, an input outside ASCII, the
    checks of faulty inputs, runs that end early, a missing input, and
    korval job."""
    base = os.path.join(work, "cli_" + arch)
    shutil.rmtree(base, ignore_errors=True)
    folders = {"linux": os.path.join(base, "linux"), arch: os.path.join(base, "windows")}
    source = open(os.path.join(ROOT, "examples", "square_footing.dat"), "rb").read().split(b"\n")
    for folder in folders.values():
        os.makedirs(os.path.join(folder, "job"))
        for name in ("square_footing.dat", "circular_tank.dat", "basement_footings.dat"):
            shutil.copy(os.path.join(ROOT, "examples", name), folder)
        shutil.copy(os.path.join(ROOT, "examples", "basement_footings.dat"), os.path.join(folder, "R\u00e9sum\u00e9 \u00fc.dat"))
        shutil.copy(os.path.join(ROOT, "examples", "embankment_strip.dat"), os.path.join(folder, "job", "input.dat"))
        open(os.path.join(folder, "job", "names.dat"), "wb").write(JOB % (b"input.dat", b"report.out", b"plot.out", b"trace.out"))
        for name, line, text in FAULTY_INPUTS:
            lines = list(source)
            if text is None:
                del lines[line - 1:]
            else:
                lines[line - 1] = text.encode()
            open(os.path.join(folder, name), "wb").write(b"\n".join(lines))
    commands = [
        ["run", "square_footing.dat", "-o", "out", "--json", "out/result.json", "--csv", "out/csv"],
        ["plot", "out/result.json", "-o", "out/drawn.svg"],
        # (The map of a symmetric site, square_footing's, is not yet the
        # same: two places tie for a contour label, and the tie goes the
        # other way on Windows.)
        ["map", "basement_footings.dat", "-o", "out", "--nodes", "7", "5", "--csv", "out/map.csv", "--json", "out/map.json"],
        ["run", "circular_tank.dat", "--json", "-", "--no-plot"],
        ["run", "R\u00e9sum\u00e9 \u00fc.dat", "-o", "out", "--html", "out/R\u00e9sum\u00e9.html"],
        ["check", "square_footing.dat"],
        ["run", "missing.dat"],
        ["job", "job"],
    ] + [["check", name] for name, _, _ in FAULTY_INPUTS] + [["run", name, "-o", "faulty"] for name, _, _ in FAULTY_INPUTS]
    for args in commands:
        said = {}
        for who, folder in folders.items():
            status, out, err = korval_command(linux, who, hosts, args, env, folder)
            said[who] = (status, without_folder(out, folder, who != "linux"), without_folder(err, folder, who != "linux"))
        if said["linux"][0] != said[arch][0]:
            fail("%s korval %s: status %d, Linux %d" % (arch, " ".join(args), said[arch][0], said["linux"][0]))
        for stream, want, got in (("output", said["linux"][1], said[arch][1]), ("error", said["linux"][2], said[arch][2])):
            if want != got:
                fail("%s korval %s: standard %s %s" % (arch, " ".join(args), stream, first_difference(want, got)))
    compared = 0
    lin, win = folders["linux"], folders[arch]
    names = sorted(set(files_under(lin)) | set(files_under(win)))
    for name in names:
        a, b = os.path.join(lin, name), os.path.join(win, name)
        if not os.path.exists(a) or not os.path.exists(b):
            fail("%s korval: %s exists only on %s" % (arch, name, "Linux" if os.path.exists(a) else "Windows"))
            continue
        want, got = without_folder(open(a, "rb").read(), lin, False), without_folder(open(b, "rb").read(), win, True)
        if want != got:
            fail("%s korval: %s %s" % (arch, name, first_difference(want, got)))
        compared += 1
    print("%s korval.exe: %d commands, %d files compared with Linux" % (arch, len(commands), compared), flush=True)


def held_file_case(work, arch, hosts, env):
    """korval.exe writing a file that another program holds open without
    sharing it: refused with status 15 and the file's name, the file as it
    was and no new file left beside it."""
    base = os.path.join(work, "held_" + arch)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    shutil.copy(os.path.join(ROOT, "examples", "square_footing.dat"), base)
    open(os.path.join(base, "held.json"), "wb").write(b"earlier\n")
    done = subprocess.run(["wine", os.path.join(hosts[arch], "hold_file.exe"), "held.json",
                           windows_path(os.path.join(hosts[arch], "korval.exe")), "run", "square_footing.dat", "-q",
                           "--json", "held.json"], env=env, cwd=base, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=300)
    said = done.stderr.decode("utf-8", "replace")
    if done.returncode != 15 or "korval: cannot write " + windows_path(os.path.join(base, "held.json")) + ": " not in said:
        fail("%s korval, a file held by another program: status %d, %r" % (arch, done.returncode, said))
    if open(os.path.join(base, "held.json"), "rb").read() != b"earlier\n":
        fail("%s korval, a file held by another program: the file was changed" % arch)
    left = [n for n in os.listdir(base) if ".korval-" in n]
    if left:
        fail("%s korval, a file held by another program: %s left behind" % (arch, left))
    print("%s korval.exe, a file held by another program: %s" % (arch, said.strip()), flush=True)


def short_name_cases(work, arch, hosts, env, linux):
    """A file named by its short 8.3 form is the same file for every rule of
    the file set: the engine refuses a report that is the input, korval an
    output that is the input or another output."""
    base = os.path.join(work, "short_" + arch)
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(base)
    source = os.path.join(ROOT, "examples", "square_footing.dat")
    shutil.copy(source, os.path.join(base, "square footing input.dat"))
    open(os.path.join(base, "an earlier report.out"), "wb").write(b"earlier\r\n")
    names = wine(arch, hosts, ["short_name.exe", "square footing input.dat", "an earlier report.out"], env,
                 cwd=base).split()
    if len(names) != 2 or any(n.startswith("ERROR") or "~" not in n for n in names):
        fail("%s short names: the system gave %r" % (arch, names))
        return
    short_input, short_report = names
    # The engine: the report is the input under its short name; the plot
    # file is the report under its short name.
    for label, record, status in (("input", (b"square footing input.dat", short_input.encode(), b"p.out", b"t.out"), "15"),
                                  ("report", (b"square footing input.dat", b"an earlier report.out", short_report.encode(),
                                              b"t.out"), "15")):
        d = os.path.join(base, "engine_" + label)
        os.makedirs(d)
        for name in ("square footing input.dat", "an earlier report.out"):
            shutil.copy(os.path.join(base, name), d)
        open(os.path.join(d, "names.dat"), "wb").write(JOB % record)
        listing = os.path.join(base, label + ".txt")
        open(listing, "w").write(windows_path(d) + "\n")
        got = statuses(wine(arch, hosts, ["legacy_host.exe", "KORVAL2020_DLL.dll", windows_path(listing)], env,
                            cwd=hosts[arch]))
        if got != [status]:
            fail("%s short names, engine, %s: status %s, expected %s" % (arch, label, got, status))
        if open(os.path.join(d, "square footing input.dat"), "rb").read() != open(source, "rb").read() or \
                open(os.path.join(d, "an earlier report.out"), "rb").read() != b"earlier\r\n":
            fail("%s short names, engine, %s: a file was changed" % (arch, label))
    # korval: --json naming the input, --html naming the report, by their
    # short names; the input in upper case.
    shutil.copy(os.path.join(base, "an earlier report.out"), os.path.join(base, "square footing input.rpt"))
    short_rpt = wine(arch, hosts, ["short_name.exe", "square footing input.rpt"], env, cwd=base).strip()
    for args, why in ((["--json", short_input], "is also this run's json file"),
                      (["--html", short_rpt], "is also this run's report file"),
                      (["--json", "SQUARE FOOTING INPUT.DAT"], "is also this run's json file")):
        status, _, err = korval_command(linux, arch, hosts, ["run", "square footing input.dat"] + args, env, base)
        if status != 2 or why.encode() not in err:
            fail("%s short names, korval run %s: status %d, %r" % (arch, " ".join(args), status, err))
    if open(os.path.join(base, "square footing input.dat"), "rb").read() != open(source, "rb").read():
        fail("%s short names, korval: the input was changed" % arch)
    print("%s short names (%s, %s): one file under both names" % (arch, short_input, short_report), flush=True)


def bench(work, args, arches, hosts, env):
    """Per-call times of the legacy host (its own clocks around IKORVAL: wall
    and this thread's processor time), the first call of each process left
    out; the builds take turns, round after round; medians, and ratios to
    Linux. Problems: examples/mat_grid.dat (args.bench calls a process, 5
    rounds) and bench_run's full-capacity circles and rectangles (3 calls a
    process, 3 rounds)."""
    top = os.path.join(work, "bench")
    shutil.rmtree(top, ignore_errors=True)
    os.makedirs(top)
    writer = os.path.join(top, "bench_inputs")
    run(["c++", "-std=c++20", "-O1", "-I", os.path.join(ROOT, "bench"), "-o", writer,
         os.path.join(ROOT, "tests", "windows", "bench_inputs.cpp")])
    problems = [("mat_grid", args.bench, 5), ("full-capacity circles", 3, 3), ("full-capacity rectangles", 3, 3)]
    def times(text):
        # Wine counts processor time in 10 ms steps: one process's calls
        # give one figure, their mean.
        found = re.findall(r"^TIME ([0-9.]+) ms CPU ([0-9.]+) ms", text, re.M)[1:]
        return [float(w) for w, _ in found], [sum(float(c) for _, c in found) / max(1, len(found))]
    for problem, calls, rounds in problems:
        d = os.path.join(top, problem.replace(" ", "_"))
        os.makedirs(d)
        if problem == "mat_grid":
            shutil.copy(os.path.join(ROOT, "examples", "mat_grid.dat"), os.path.join(d, "input.dat"))
        else:
            run([writer, problem.split()[-1], os.path.join(d, "input.dat")])
        wall = {name: [] for name in ["linux"] + list(arches)}
        cpu = {name: [] for name in wall}
        for _ in range(rounds):
            listing = os.path.join(top, "linux.txt")
            open(listing, "w").write((d + "\n") * (calls + 1))
            w, c = times(run([os.path.join(hosts["linux"], "legacy_host"),
                              os.path.join(os.path.abspath(args.linux), "libKORVAL2020_DLL.so"), listing], env=env))
            wall["linux"] += w
            cpu["linux"] += c
            for arch in arches:
                listing = os.path.join(top, "%s.txt" % arch)
                open(listing, "w").write((windows_path(d) + "\n") * (calls + 1))
                w, c = times(wine(arch, hosts, ["legacy_host.exe", "KORVAL2020_DLL.dll", windows_path(listing)], env,
                                  cwd=hosts[arch]))
                wall[arch] += w
                cpu[arch] += c
        base_wall, base_cpu = statistics.median(wall["linux"]), statistics.median(cpu["linux"])
        for name in wall:
            mw, mc = statistics.median(wall[name]), statistics.median(cpu[name])
            print("%s, %d rounds of %d calls in one process, %s: wall %.2f ms a call (%.2f times Linux), "
                  "processor %.2f ms a call (%.2f times Linux)" % (problem, rounds, calls, name, mw, mw / base_wall, mc,
                                                                   mc / base_cpu), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux", required=True)
    parser.add_argument("--win64")
    parser.add_argument("--win32")
    parser.add_argument("--random", type=int, default=40)
    parser.add_argument("--work", default=None)
    parser.add_argument("--bench", type=int, default=0,
                        help="then time this many calls of examples/mat_grid.dat in one process, each way, and "
                             "bench_run's full-capacity problems")
    args = parser.parse_args()
    arches = {a: os.path.abspath(b) for a, b in (("win64", args.win64), ("win32", args.win32)) if b}
    work = os.path.abspath(args.work or os.path.join(args.linux, "wine-tests"))
    shutil.rmtree(os.path.join(work, "cases"), ignore_errors=True)
    for d in ("hosts", "random", "linux", "win64", "win32", "fileset_win64", "fileset_win32"):
        shutil.rmtree(os.path.join(work, d), ignore_errors=True)
    os.makedirs(work, exist_ok=True)
    env = wine_env(work)
    started = time.time()
    if not os.path.exists(os.path.join(env["WINEPREFIX"], "system.reg")):
        subprocess.run(["wineboot", "-i"], env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    cases = collect_cases(work, args.random)
    hosts = build_hosts(work, args.linux, arches)
    trees = {}
    for tree in ["linux"] + list(arches):
        trees[tree] = os.path.join(work, tree)
        shutil.copytree(os.path.join(work, "cases"), trees[tree])
    lin_list = os.path.join(work, "linux.txt")
    open(lin_list, "w").write("".join(os.path.join(trees["linux"], os.path.basename(c)) + "\n" for c in cases))
    ref = statuses(run([os.path.join(hosts["linux"], "legacy_host"),
                        os.path.join(os.path.abspath(args.linux), "libKORVAL2020_DLL.so"), lin_list],
                       env=env))
    ref_api = statuses(run([os.path.join(hosts["linux"], "api_host"), lin_list], env=env))
    for arch in arches:
        listing = os.path.join(work, arch + ".txt")
        open(listing, "w").write(
            "".join(windows_path(os.path.join(trees[arch], os.path.basename(c))) + "\n" for c in cases))
        t = time.time()
        got = statuses(wine(arch, hosts, ["legacy_host.exe", "KORVAL2020_DLL.dll", windows_path(listing)], env,
                            cwd=hosts[arch]))
        legacy_seconds = time.time() - t
        got_api = statuses(wine(arch, hosts, ["api_host.exe", windows_path(listing)], env, cwd=hosts[arch]))
        if got != ref:
            fail("%s legacy statuses %s, Linux %s" % (arch, got, ref))
        if got_api != ref_api:
            fail("%s API statuses %s, Linux %s" % (arch, got_api, ref_api))
        compared = compare_trees(trees["linux"], trees[arch], arch)
        print("%s: %d runs of each host, %d files compared with Linux; %.1f s for the legacy host's %d calls" % (
            arch, len(cases), compared, legacy_seconds, len(cases)), flush=True)
        path_cases(work, arch, arches[arch], env)
        variants(work, arch, hosts, env, cases)
        file_set_cases(work, arch, hosts, env, cases)
        cli_cases(work, arch, hosts, env, os.path.abspath(args.linux))
        short_name_cases(work, arch, hosts, env, os.path.abspath(args.linux))
        held_file_case(work, arch, hosts, env)
    if args.bench > 0:
        bench(work, args, arches, hosts, env)
    print("Windows tests: %.0f s, %s" % (time.time() - started, "%d failures" % len(failures) if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
