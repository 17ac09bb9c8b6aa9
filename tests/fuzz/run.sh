#!/usr/bin/env bash
# Builds the libFuzzer targets of the file readers (clang, ASan + UBSan) and
# fuzzes each for the given number of seconds.
#
#   tests/fuzz/run.sh SECONDS [TARGET...]     (targets: mesh subdomains initial_field
#                                              bin_matrix bin_vector coupling_config case_file)
#
# The readers run in the fuzzing process (reader_harness.h): an InputError is
# handled input; a sanitizer report, a crash or abort, another exception, a
# single allocation above 64 MB or a read longer than 10 s is a finding. Each
# target starts by reading every file of its corpus tests/fuzz/corpus/<target>/
# (valid seeds, and the regression file of each fault found, which
# test_fuzz_regressions also reads); new inputs go to build/fuzz/corpus/<target>/,
# so the repository's corpus stays as committed. A finding stops its target
# and is saved as build/fuzz/findings/<target>/crash-* (or timeout-*, oom-*,
# leak-*); the log of each run is build/fuzz/logs/<target>.log. FUZZ_PARALLEL=N
# runs N targets at a time (default 1). Prints the load before and after and
# one line per target (executions, executions per second, coverage, findings,
# outcomes); exits with status 1 when any target has a finding.
# To read given files once each, e.g. a crash file after a fix:
#   OMP_NUM_THREADS=1 build/fuzz/tests/fuzz/fuzz_mesh FILE...
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:?usage: tests/fuzz/run.sh SECONDS [TARGET...]}
shift
targets=("$@")
((${#targets[@]})) || targets=(mesh subdomains initial_field bin_matrix bin_vector coupling_config case_file)

source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFEM_FUZZ=ON -DFEM_BUILD_TESTS=OFF -DFEM_COUPLING=standalone >/dev/null
cmake --build "$build" -j "$jobs" --target fuzz_targets

# The readers are serial; a team per matrix product in every target would
# only cost time.
export OMP_NUM_THREADS=1
# Every input is written to a file before it is read: in memory that costs
# microseconds, on a disk it would be most of each execution.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
# Fuzzes one target; its one-line summary goes to logs/<target>.summary.
fuzz_one() {
  local target=$1
  local binary="$build/tests/fuzz/fuzz_$target"
  local seeds="$root/tests/fuzz/corpus/$target"
  local work="$build/corpus/$target"
  local findings="$build/findings/$target"
  local log="$build/logs/$target.log"
  local dict=()
  [[ -f $root/tests/fuzz/$target.dict ]] && dict=(-dict="$root/tests/fuzz/$target.dict")
  mkdir -p "$work" "$findings"
  # Crash files of earlier runs stay, but only this run's count.
  touch "$findings/.started"
  echo "== fuzz_$target for $seconds s (log: $log)"
  local run_status=0
  "$binary" -max_total_time="$seconds" -timeout=10 -malloc_limit_mb=64 -rss_limit_mb=2048 \
    -max_len=4096 -len_control=0 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" \
    "$work" "$seeds" >"$log" 2>&1 || run_status=$?
  local executions per_second coverage outcomes found
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  per_second=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
  outcomes=$(grep -m1 '^reader outcomes:' "$log" || true)
  found=$(find "$findings" -type f -newer "$findings/.started" | wc -l)
  echo "fuzz_$target: ${executions:-?} executions, ${per_second:-?} exec/s, ${coverage:-cov: ?}," \
    "$found finding(s); ${outcomes#reader outcomes: }" >"$build/logs/$target.summary"
  if ((run_status != 0 || found != 0)); then
    grep -m1 -A3 -E '==== reader fault|ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|precondition failed' \
      "$log" || tail -20 "$log"
    return 1
  fi
}

mkdir -p "$build/logs"
cores=$(getconf _NPROCESSORS_ONLN)
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
parallel=${FUZZ_PARALLEL:-1}
status=0
running=0
for target in "${targets[@]}"; do
  if ((running >= parallel)); then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$target" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done

echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg) on $cores cores"
for target in "${targets[@]}"; do cat "$build/logs/$target.summary"; done
exit "$status"
