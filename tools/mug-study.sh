#!/usr/bin/env bash
# When is the coffee drinkable, as the mug it is: the stop time of the cup
# case as a planar slice with the built-in run's coefficient of 1 W/(m^2 K)
# (case/solid/cup-accurate.json), as a body of revolution with the same
# coefficient (cup-axisymmetric.json), and as a body of revolution with
# natural convection and radiation (cup-realistic.json), each on the
# bundled mesh and refined once ("refine": 1). Every run writes its energy
# balance; the table gives the largest relative mismatch of a step between
# the heat the field lost and the heat that left through the boundary.
# Prints a Markdown table; the runs go to build/mug-study.
#
#   tools/mug-study.sh
set -euo pipefail
export OMP_NUM_THREADS=${OMP_NUM_THREADS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}" python3
build=$root/build/mug-study-tools
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_TESTS=OFF \
  -DFEM_COUPLING=standalone > /dev/null
cmake --build "$build" -j "$(nproc)" --target solid-heat > /dev/null
work=$root/build/mug-study
rm -rf "$work"
mkdir -p "$work"

echo "| case | mesh | nodes | stops after the report of t = | average coffee temperature | largest balance mismatch of a step | run time |"
echo "|---|---|---|---|---|---|---|"
for name in cup-accurate cup-axisymmetric cup-realistic; do
  for refine in 0 1; do
    run=$work/$name-refine$refine
    # The case with its paths made absolute, refined, writing its history with the balance.
    python3 - "$root/case/solid/$name.json" "$run.json" "$refine" "$run.csv" <<'PY'
import json, os, sys
source, target, refine, history = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
case = json.load(open(source))
here = os.path.dirname(source)
for key in ("mesh", "subdomains"):
    case[key] = os.path.normpath(os.path.join(here, case[key]))
initial = case.get("initial", {})
if "file" in initial:
    # The start file holds the bundled mesh's nodes: 18 everywhere.
    initial = {"value": 18, "subdomains": initial.get("subdomains", {})}
case["initial"] = initial
if refine:
    case["refine"] = refine
case["output"] = {"history": history, "balance": True}
json.dump(case, open(target, "w"), indent=1)
PY
    start=$(date +%s.%N)
    "$build/driver/solid-heat" "$run.json" > "$run.out"
    seconds=$(echo "$(date +%s.%N) - $start" | bc)
    python3 - "$run.csv" "$run.out" "$name" "$refine" "$seconds" <<'PY'
import csv, re, sys
history, out, name, refine, seconds = sys.argv[1:6]
rows = list(csv.DictReader(open(history)))
worst = 0.0
for a, b in zip(rows, rows[1:]):
    step = float(b["t"]) - float(a["t"])
    inflow = step * float(b["heat_in"])
    worst = max(worst, abs(float(b["stored_heat"]) - float(a["stored_heat"]) - inflow) / abs(inflow))
text = open(out).read()
# The file's node count, or the refinement's after its renumbering.
counts = re.findall(r"NNODES = (\d+)", text) if refine != "0" else []
nodes = counts[-1] if counts else re.search(r"^(\d+)\s+2\s+\d+\s+3$", text, re.M).group(1)
reports = re.findall(r"Average coffee temperature: (\S+) after (\S+) seconds", text)
average, time = reports[-1]
print(f"| {name} | {'bundled' if refine == '0' else 'refined once'} | {nodes} | {time} | {average} | {worst:.1e} | {float(seconds):.1f} s |")
PY
  done
done
