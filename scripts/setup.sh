#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are
# missing. Runs apt only as root; otherwise says what to install.
set -euo pipefail
packages=(g++ cmake make pkgconf libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev python3 librsvg2-bin)
# The Python package's install (venv, wheel, setuptools), its tests (pytest)
# and what its frames, pictures and cluster runs use (pandas, matplotlib, Dask).
packages+=(python3-venv python3-wheel python3-setuptools python3-pytest python3-pandas python3-matplotlib
           python3-distributed)
# The fuzzers need clang and its runtime of the same version.
[ "${KORVAL_WITH_FUZZ:-0}" = 1 ] && packages+=(clang-14 libclang-rt-14-dev)
# The exhaustive check of the float functions (-DKORVAL_EXHAUSTIVE=ON).
[ "${KORVAL_WITH_EXHAUSTIVE:-0}" = 1 ] && packages+=(libmpfr-dev)
# The Windows cross builds (MinGW-w64, POSIX threads) and their tests under
# Wine, 64- and 32-bit; the latter needs the i386 architecture.
[ "${KORVAL_WITH_WINDOWS:-0}" = 1 ] && packages+=(g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix wine wine64
                                                 wine32:i386)
# The WebAssembly build (emscripten) and the page's test in a real browser
# (Chromium, driven by the npm packages of tests/wasm: npm ci there).
[ "${KORVAL_WITH_WEB:-0}" = 1 ] && packages+=(emscripten chromium)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
  echo "Installing: ${missing[*]}"
  if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 && apt-get update >/dev/null
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null \
    || { apt-get update >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }
else
  echo "Please install these Debian packages first: ${missing[*]}" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
