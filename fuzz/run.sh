#!/usr/bin/env bash
# Runs one fuzzer for a while from the seed corpus: fuzz/run.sh HARNESS SECONDS [BUILD_DIR]
# HARNESS is input_data, job_file, reader, plot_file or plot_json. New inputs go to fuzz/corpus-work/HARNESS
# (not kept in the repository); a crash is written to BUILD_DIR/fuzz/artifacts/
# and ends the run with a non-zero exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
harness=${1:?usage: fuzz/run.sh input_data|job_file|reader|plot_file|plot_json SECONDS [BUILD_DIR]}
seconds=${2:?usage: fuzz/run.sh input_data|job_file|reader|plot_file|plot_json SECONDS [BUILD_DIR]}
build=${3:-build-fuzz}
work=fuzz/corpus-work/$harness
mkdir -p "$work" "$build/fuzz/artifacts"
# job_file writes its files in a temporary directory: in memory when there is
# a tmpfs, where truncating and rewriting a file does not wait for the disk.
if [[ $harness == job_file && -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  export TMPDIR=/dev/shm
fi
exec "$build/fuzz/fuzz_$harness" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -dict="fuzz/$harness.dict" -artifact_prefix="$build/fuzz/artifacts/$harness-" -print_final_stats=1 \
  "$work" "fuzz/corpus/$harness"
