#!/usr/bin/env bash
# The whole bundled cup case as users run it, timed side by side: the
# built-in run, case-file runs of the same cup with other solvers, and the
# fused reference loop of the built-in run's algorithm (bench/cup_reference.cpp,
# one hand-written loop over the plain arrays). Prints one table: the report
# time at which each run stops, its final average, its time (the fastest of
# the repetitions), its speed-up over the built-in run and its ratio to the
# reference loop.
#
#   bash bench/cup-runs.sh [REPETITIONS]     (3 by default)
#
# Runs on one thread (OMP_NUM_THREADS=1 unless set), in a copy of case/ under
# build/cup-runs. A first pass writes each run's standard output to a file:
# the stop time and the average come from it, and the lines of the reference
# loop's time loop must be those of the built-in run. The timed passes send
# standard output to /dev/null and time the whole process (the set-up before
# the time loop takes milliseconds). Each repetition runs every variant once,
# in turn, so that a change of the machine's load touches all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${1:-3}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
build=$root/build/cup-runs-build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_TESTS=OFF \
  -DFEM_BUILD_BENCH=ON -DFEM_COUPLING=standalone > /dev/null
cmake --build "$build" -j "$(nproc)" --target solid-heat cup-reference > /dev/null
solid=$build/driver/solid-heat
reference=$build/bench/cup-reference

work=$root/build/cup-runs
rm -rf "$work"
mkdir -p "$work"
cp -r "$root/case/generate_mesh" "$root/case/precice-config.xml" "$work/"
mkdir -p "$work/solid"
cp "$root/case/solid/uv_1.txt" "$root/case/solid/cup.json" "$work/solid/"
# The case-file variants: the bundled cup.json with another solver.
solver_variant() { # name solver-json
  sed -e "s#\"solver\": {.*}#\"solver\": $2#" "$root/case/solid/cup.json" > "$work/solid/$1.json"
}
solver_variant jacobi-previous '{"method": "jacobi", "start": "previous", "tolerance": 1e-6, "max_iterations": 240}'
solver_variant cg-previous '{"method": "cg", "start": "previous", "tolerance": 1e-6, "max_iterations": 240}'
solver_variant direct '{"method": "direct"}'

variants=(reference fixed cup jacobi-previous cg-previous direct)
# Runs variant $1 in the solid directory with standard output to $2.
run_variant() {
  case $1 in
    reference) (cd "$work/solid" && "$reference" > "$2" 2> "$work/$1.err") ;;
    fixed) (cd "$work/solid" && PATH=/nonexistent "$solid" > "$2" 2> "$work/$1.err") ;;
    *) (cd "$work/solid" && "$solid" "$1.json" > "$2" 2> "$work/$1.err") ;;
  esac
}

declare -A best stop average
for v in "${variants[@]}"; do
  run_variant "$v" "$work/$v.out"
  last=$(grep '^Average coffee temperature' "$work/$v.out" | tail -n 1)
  stop[$v]=$(echo "$last" | awk '{print $6}')
  average[$v]=$(echo "$last" | awk '{print $4}')
done
# The time loop's lines: from the first solve to the timing line.
time_loop() { awk '/^ Start Jacobi solver/ {on = 1} /timing in sec/ {on = 0} on' "$1"; }
if ! cmp -s <(time_loop "$work/fixed.out") <(time_loop "$work/reference.out"); then
  echo "cup-runs: the reference loop does not print the built-in run's lines; see $work" >&2
  exit 1
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((r = 0; r < repetitions; ++r)); do
  for v in "${variants[@]}"; do
    start=$(date +%s.%N)
    run_variant "$v" /dev/null
    seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
    if [[ -z ${best[$v]:-} ]] || awk -v a="$seconds" -v b="${best[$v]}" 'BEGIN { exit !(a < b) }'; then
      best[$v]=$seconds
    fi
  done
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

declare -A label=(
  [reference]="fused reference loop (bench/cup_reference.cpp)"
  [fixed]="built-in run (jacobi, zero start)"
  [cup]="cup.json (jacobi, zero start)"
  [jacobi-previous]="jacobi, previous field"
  [cg-previous]="cg, previous field"
  [direct]="direct (CHOLMOD)")
echo "OMP_NUM_THREADS=$OMP_NUM_THREADS, best of $repetitions, standard output to /dev/null," \
  "load before $load_before, after $load_after"
echo "The reference loop prints the built-in run's lines of every step, byte for byte."
echo
echo "| run | stops after the report of t = | average coffee temperature | whole run | speed-up over the built-in run | ratio to the reference loop |"
echo "|---|---|---|---|---|---|"
for v in "${variants[@]}"; do
  speedup=$(awk -v a="${best[fixed]}" -v b="${best[$v]}" 'BEGIN { printf "%.2fx", a / b }')
  ratio=$(awk -v a="${best[$v]}" -v b="${best[reference]}" 'BEGIN { printf "%.2f", a / b }')
  printf '| %s | %s | %s | %.2f s | %s | %s |\n' "${label[$v]}" "${stop[$v]}" "${average[$v]}" \
    "${best[$v]}" "$speedup" "$ratio"
done
