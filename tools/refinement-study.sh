#!/usr/bin/env bash
# The cup's stop time and final coffee average on the default mesh and on
# finer ones (generate_mesh --refine N), with the direct solver of
# case/solid/cup-accurate.json and with the built-in run's Jacobi solver of
# case/solid/cup.json. Prints a Markdown table; the runs go to build/refinement.
#
#   tools/refinement-study.sh [LEVELS]     (default "0 1 2"; level 2 with
#                                           Jacobi takes tens of minutes)
#
# The runs use one thread (OMP_NUM_THREADS, unless set): at these sizes a team
# gains nothing, and on a busy machine it waits at every barrier.
set -euo pipefail
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
levels=${1:-0 1 2}
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}"
build=$root/build/refinement-tools
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_TESTS=OFF \
  -DFEM_COUPLING=standalone > /dev/null
cmake --build "$build" -j "$(nproc)" --target solid-heat generate_mesh > /dev/null
work=$root/build/refinement

echo "| mesh | nodes | solver | stops after the report of t = | average coffee temperature | iterations per step | run time |"
echo "|---|---|---|---|---|---|---|"
for level in $levels; do
  dir=$work/level$level
  mkdir -p "$dir/generate_mesh" "$dir/solid"
  (cd "$root/case/generate_mesh" &&
    "$build/tools/generate_mesh/generate_mesh" --refine "$level" --output "$dir/generate_mesh" \
      --field "$dir/solid/uv_1.txt" > "$dir/generate_mesh.log")
  nodes=$(head -n 1 "$dir/generate_mesh/coffee_cup.txt" | awk '{print $1}')
  for variant in cup-accurate cup; do
    json=$dir/solid/$variant.json
    # The bundled case on this level's mesh, with a history of its own.
    python3 - "$root/case/solid/$variant.json" "$dir" "$json" <<'PY'
import json, sys
source, level_dir, target = sys.argv[1:]
case = json.load(open(source))
case["mesh"] = level_dir + "/generate_mesh/coffee_cup.txt"
case["subdomains"] = level_dir + "/generate_mesh/coffee_cup_sd.txt"
case["initial"]["file"] = level_dir + "/solid/uv_1.txt"
case["output"] = {"history": level_dir + "/solid/" + source.split("/")[-1][:-5] + ".csv"}
json.dump(case, open(target, "w"), indent=2)
PY
    start=$(date +%s.%N)
    "$build/driver/solid-heat" "$json" > "$dir/$variant.out" 2> "$dir/$variant.err"
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    last=$(grep '^Average coffee temperature' "$dir/$variant.out" | tail -n 1)
    t=$(echo "$last" | awk '{print $6}')
    average=$(echo "$last" | awk '{print $4}')
    iterations=$(awk -F, 'NR > 1 {s += $4; n++} END {printf "%.0f", n ? s / n : 0}' \
      "$dir/solid/$variant.csv")
    solver=$([[ $variant == cup ]] && echo "jacobi, zero start (built-in)" || echo direct)
    capped=$(grep -c 'stopped at its cap' "$dir/$variant.err" || true)
    [[ $capped -gt 0 ]] && solver="$solver, capped"
    printf '| --refine %s | %s | %s | %s | %s | %s | %.1f s |\n' "$level" "$nodes" "$solver" "$t" \
      "$average" "$iterations" "$seconds"
  done
done
