#!/usr/bin/env bash
# Builds and runs the whole test suite twice: optimised, then under
# AddressSanitizer and UndefinedBehaviorSanitizer; where preCICE is installed,
# the tests that couple through it run a third time, under the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
bash "$root/tools/prepare-openfoam.sh"
jobs=$(nproc)

run_suite() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs")
}

# The optimised build couples through preCICE where it is installed; the
# sanitizer build always takes the standalone coupling, so that both paths of
# solid-heat run end to end on such a machine.
run_suite "$root/build/release" -DCMAKE_BUILD_TYPE=Release

# The library as its users get it: installed into a scratch prefix, and the
# examples, an outside project, configured against it with nothing but the
# prefix, built and run (each checks its own answer).
prefix=$root/build/fem-install
rm -rf "$prefix" "$root/build/examples"
cmake --install "$root/build/release" --prefix "$prefix" > /dev/null
cmake -S "$root/examples" -B "$root/build/examples" -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$root/build/examples" -j "$jobs"
(cd "$root/build/examples" && ctest --output-on-failure)

# It leaves PETSc out (its tests skip there): the MPI that PETSc starts keeps
# allocations past MPI_Finalize, whose leak reports would bury the suite's.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite "$root/build/sanitize" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFEM_SANITIZE=ON -DFEM_COUPLING=standalone \
  -DFEM_USE_PETSC=OFF

# Where preCICE is installed (fluid-dummy is built only then), the adapter is
# also checked against the real library: solid-heat, fluid-dummy and
# solid-standin built with ASan + UBSan against the uninstrumented preCICE,
# and the tests that couple through it run once under them, leak check
# included. Only those programs and the test programs of the coupled tier
# are built: about 1.5 minutes on two cores.
if [[ -x $root/build/release/tools/fluid-dummy/fluid-dummy ]]; then
  coupled=$root/build/sanitize-precice
  cmake -S "$root" -B "$coupled" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFEM_SANITIZE=ON -DFEM_COUPLING=precice \
    -DFEM_USE_PETSC=OFF
  cmake --build "$coupled" -j "$jobs" --target solid-heat fluid-dummy solid-standin \
    test_run_coupled test_partitioned_heat test_coupled_peer_failure test_run_participants
  (cd "$coupled" &&
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs" \
      -L coupled)
fi
