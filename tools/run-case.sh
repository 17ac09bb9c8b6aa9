#!/usr/bin/env bash
# Builds solid-heat and runs the bundled cup case. The coupling is the
# standalone one unless FEM_COUPLING=precice is given (then the case runs
# against tools/fluid-dummy through case/run-coupled).
#
#   tools/run-case.sh              the built-in cup run
#   tools/run-case.sh CASE.json    a case file of case/solid/ (e.g. cup-accurate.json;
#                                  with FEM_COUPLING=precice e.g. cup-coupled.json)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
coupling=${FEM_COUPLING:-standalone}
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}"
build="$root/build/case-$coupling"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_TESTS=OFF -DFEM_COUPLING="$coupling"
if [[ $coupling == precice ]]; then
  cmake --build "$build" -j "$(nproc)" --target solid-heat fluid-dummy
  case_file=()
  (($# > 0)) && case_file=(--case "$root/case/solid/$1")
  exec env BUILD_DIR="$build" "$root/case/run-coupled" "${case_file[@]}"
fi
cmake --build "$build" -j "$(nproc)" --target solid-heat
cd "$root/case/solid"
exec "$build/driver/solid-heat" "$@"
