#!/usr/bin/env bash
# Installs the build tree BUILD into a temporary prefix, moves the prefix
# away from where it was installed, and builds and runs two consumers
# against it: one found with find_package, one with pkg-config. The
# installed korval program runs from the moved prefix too.
#   install_test.sh BUILD SOURCE_DIR EXAMPLE
set -euo pipefail
build=$1; source=$2; example=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SOURCE_DATE_EPOCH=1700000000

cmake --install "$build" --prefix "$work/staged" >/dev/null
mv "$work/staged" "$work/prefix"
prefix=$work/prefix
libdir=$(ls -d "$prefix"/lib*/ | head -n1)
libdir=${libdir%/}

echo "== find_package consumer"
cmake -S "$source/tests/install" -B "$work/cmake-build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_RPATH="$libdir" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
mkdir -p "$work/run1"
"$work/cmake-build/consumer" "$example" "$work/run1"

echo "== pkg-config consumer"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion korval)" = "$(sed -n 's/^#define KORVAL_VERSION_STRING "\(.*\)"/\1/p' "$prefix/include/korval/version.h")" ]
# shellcheck disable=SC2046
cc -o "$work/consumer-pc" "$source/tests/install/consumer.c" $(pkg-config --cflags --libs korval) \
  -lKORVAL2020_DLL -Wl,-rpath,"$(pkg-config --variable=libdir korval)"
mkdir -p "$work/run2"
"$work/consumer-pc" "$example" "$work/run2"

echo "== the installed program"
"$prefix/bin/korval" --version
mkdir -p "$work/run3"
cp "$example" "$work/run3/problem.dat"
"$prefix/bin/korval" run "$work/run3/problem.dat" --no-plot | grep -q "Status: *0 (normal end"
test -s "$work/run3/problem.rpt"
echo "install test passed"
