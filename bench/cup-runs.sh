#!/usr/bin/env bash
# The whole bundled cup case as users run it, timed side by side: the
# built-in run and case-file runs of the same cup with other solvers. Prints
# one table: the report time at which each run stops, its final average, and
# the time of its coupled phase (the fastest of the repetitions) with its
# speed-up over the built-in run.
#
#   bash bench/cup-runs.sh [REPETITIONS]     (3 by default)
#
# Runs on one thread (OMP_NUM_THREADS=1 unless set) with standard output to
# a file, in a copy of case/ under build/cup-runs. Each repetition runs every
# variant once, in turn, so that a change of the machine's load touches all.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${1:-3}
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}"
build=$root/build/cup-runs-build
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_TESTS=OFF \
  -DFEM_COUPLING=standalone > /dev/null
cmake --build "$build" -j "$(nproc)" --target solid-heat > /dev/null
solid=$build/driver/solid-heat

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

variants=(fixed cup jacobi-previous cg-previous direct)
declare -A best stop average
for ((r = 0; r < repetitions; ++r)); do
  for v in "${variants[@]}"; do
    out=$work/$v.out
    if [[ $v == fixed ]]; then
      (cd "$work/solid" && PATH=/nonexistent "$solid" > "$out" 2> "$work/$v.err")
      seconds=$(awk '/JacobiSolve: timing in sec/ {print $NF}' "$out")
    else
      (cd "$work/solid" && "$solid" "$v.json" > "$out" 2> "$work/$v.err")
      seconds=$(awk '/^solid-heat: .* steps to t = / {print $(NF-1)}' "$out")
    fi
    last=$(grep '^Average coffee temperature' "$out" | tail -n 1)
    stop[$v]=$(echo "$last" | awk '{print $6}')
    average[$v]=$(echo "$last" | awk '{print $4}')
    if [[ -z ${best[$v]:-} ]] || awk -v a="$seconds" -v b="${best[$v]}" 'BEGIN { exit !(a < b) }'; then
      best[$v]=$seconds
    fi
  done
done

declare -A label=(
  [fixed]="built-in run (jacobi, zero start)"
  [cup]="cup.json (jacobi, zero start)"
  [jacobi-previous]="jacobi, previous field"
  [cg-previous]="cg, previous field"
  [direct]="direct (CHOLMOD)")
echo "OMP_NUM_THREADS=$OMP_NUM_THREADS, best of $repetitions, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| run | stops after the report of t = | average coffee temperature | coupled phase | speed-up |"
echo "|---|---|---|---|---|"
for v in "${variants[@]}"; do
  speedup=$(awk -v a="${best[fixed]}" -v b="${best[$v]}" 'BEGIN { printf "%.1fx", a / b }')
  printf '| %s | %s | %s | %.2f s | %s |\n' "${label[$v]}" "${stop[$v]}" "${average[$v]}" "${best[$v]}" "$speedup"
done
