#!/usr/bin/env bash
# Builds solid-heat and runs the bundled cup case with the standalone coupling.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_TESTS=OFF
cmake --build "$root/build/release" -j "$(nproc)" --target solid-heat
cd "$root/case/solid"
exec "$root/build/release/driver/solid-heat"
