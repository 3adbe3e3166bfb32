#!/usr/bin/env python3
"""The wheel as a new user gets it: built from this build's library,
installed into a fresh virtual environment (no system site packages, no
index), and the README's Python snippet run there from the source tree with
no KORVAL_LIBRARY.

    check_wheel.py SOURCE_DIR LIBRARY WORK_DIR
"""
import os
import re
import subprocess
import sys
import zipfile
from pathlib import Path


def readme_snippet(source: Path) -> str:
    text = (source / "README.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", text, re.S)
    if not blocks:
        raise SystemExit("README.md has no ```python block")
    return blocks[0]


def main() -> int:
    source, library, work = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    sys.path.insert(0, str(source / "python"))
    from build_wheel import build, platform_tag
    if work.exists():
        import shutil
        shutil.rmtree(work)
    wheel = build(library, work / "dist")
    print(f"wheel: {wheel.name}, {wheel.stat().st_size} bytes")
    assert wheel.name.endswith(f"-py3-none-{platform_tag()}.whl"), wheel.name
    names = zipfile.ZipFile(wheel).namelist()
    assert "korval/libkorval.so.1" in names and "korval/_run.py" in names, names

    venv = work / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True)
    python = venv / "bin" / "python"
    subprocess.run([str(python), "-m", "pip", "install", "-q", "--no-index", str(wheel)], check=True)
    env = {k: v for k, v in os.environ.items() if k not in ("KORVAL_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH",
                                                              "LD_PRELOAD")}
    snippet = readme_snippet(source)
    check = snippet + (
        "\nimport korval, pathlib\n"
        "found = pathlib.Path(korval.library_path()).resolve()\n"
        "assert found.parent == pathlib.Path(korval.__file__).resolve().parent, found\n"
        "print('library:', found)\n")
    done = subprocess.run([str(python), "-c", check], cwd=source, env=env, capture_output=True, text=True)
    print(done.stdout, done.stderr, sep="")
    if done.returncode != 0:
        return 1
    # The snippet printed the status and the points' totals.
    assert done.stdout.splitlines()[0] == "0 in", done.stdout
    return 0


if __name__ == "__main__":
    sys.exit(main())
