#!/usr/bin/env bash
# Whole runs for every kernel set this CPU has, one process per set (the set
# is chosen when the library is loaded): bench/run_whole.sh [BUILD_DIR] [REPETITIONS]
set -euo pipefail
build=${1:-build}
repetitions=${2:-3}
for set in scalar sse2 avx2 avx512; do
  if ! KORVAL_KERNELS=$set "$build/bench/bench_run" --benchmark_filter='TypicalProblem/api/threads:1' \
       --benchmark_min_time=0.01 2>/dev/null | grep -q " $set\$"; then
    echo "($set: not on this CPU)"
    continue
  fi
  KORVAL_KERNELS=$set "$build/bench/bench_run" --benchmark_repetitions="$repetitions" \
    --benchmark_report_aggregates_only=true 2>/dev/null | grep median
done
