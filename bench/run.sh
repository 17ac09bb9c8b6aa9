#!/usr/bin/env bash
# Builds the benchmarks in build/bench and runs them: the kernels of the
# library against the memory bandwidth (STREAM triad) and against Eigen, one
# table for one thread and one for all threads. The tables go to standard
# output, Google Benchmark's own lines to build/bench/fem_bench.log.
#
#   bash bench/run.sh                     # all sizes, about five minutes
#   bash bench/run.sh --max-rows=1100000  # without the 4*10^6-row case
#   bash bench/run.sh --threads=8         # the second table with 8 threads
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"

build="$root/build/bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_BENCH=ON \
  -DFEM_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j 8 --target fem_bench >/dev/null

# Other work on the machine slows the kernels down: the load belongs with the figures.
echo "load before: $(uptime)"
"$build/bench/fem_bench" "$@" 2>&1 | tee "$build/fem_bench.log" | sed -n '/^== /,$p'
echo "load after:  $(uptime)"
