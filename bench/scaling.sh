#!/usr/bin/env bash
# The scaling table: the cooling cup on the library's uniform refinements of
# the bundled mesh (refine 0-5: 1073 to 1 034 241 nodes), a fixed number of
# implicit steps with each solver of the library and with FEniCS/DOLFINx 0.5
# on the same mesh files, on one thread and on all threads (FEniCS on one and
# on as many MPI ranks). One process per run; prints one table.
#
#   bash bench/scaling.sh                 # refine 0-5, 50 steps, 1 and $(nproc) threads
#   bash bench/scaling.sh 4 20 8          # refine 0-4, 20 steps, 1 and 8 threads
#
# Columns: set-up (reading the mesh, or refining the bundled one for the
# multigrid hierarchy; assembly; the solver's set-up: factorisation,
# multigrid levels, PETSc's preconditioner), time per step, the whole run of
# STEPS steps with its set-up, iterations per step, peak resident memory (of
# all ranks together for FEniCS), the coffee average after the last step and
# its difference to the direct solve's on the same mesh. The raw lines go to
# build/scaling/results.txt. The first FEniCS run compiles its forms; a run
# on refine 0 before the table keeps that out of the figures.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
levels=${1:-5}
steps=${2:-50}
threads=${3:-$(nproc)}
source "$root/tools/packages.sh"
bash "$root/tools/install-packages.sh" "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}" petsc-dev \
  python3-dolfinx openmpi-bin

build=$root/build/scaling
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DFEM_BUILD_BENCH=ON -DFEM_BUILD_TESTS=OFF \
  -DFEM_COUPLING=standalone > /dev/null
cmake --build "$build" -j 6 --target fem_scaling > /dev/null
scaling=$build/bench/fem_scaling
meshes=$build/meshes
if [[ ! -f $meshes/cup_$levels.txt ]]; then
  mkdir -p "$meshes"
  "$scaling" meshes "$meshes" "$levels" > /dev/null
fi
fenics=("/usr/bin/python3" "$root/bench/fenics_cup.py")
mpi=(mpirun -n "$threads" --bind-to none)
((EUID == 0)) && mpi+=(--allow-run-as-root)
results=$build/results.txt
: > "$results"

# Both thread pools, the library's OpenMP team and OpenBLAS's, get the count.
on_threads() { OMP_NUM_THREADS=$1 OPENBLAS_NUM_THREADS=$1 "${@:2}"; }

on_threads 1 "${fenics[@]}" "$meshes/cup_0.txt" "$meshes/cup_0_sd.txt" 1 > /dev/null 2>&1
methods=(direct-simplicial direct-supernodal direct-steps cg-jacobi cg-multigrid petsc "petsc:-ksp_type cg -pc_type gamg")
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for t in 1 "$threads"; do
  echo "triad $(on_threads "$t" "$scaling" triad)" >> "$results"
done
for ((level = 0; level <= levels; ++level)); do
  for t in 1 "$threads"; do
    for method in "${methods[@]}"; do
      echo "$(on_threads "$t" "$scaling" run "$meshes" "$level" "$method" "$steps") load=$(cut -d' ' -f1 /proc/loadavg)" >> "$results"
    done
  done
  files=("$meshes/cup_$level.txt" "$meshes/cup_${level}_sd.txt" "$steps")
  # FEniCS on one process with PETSc's own LU, its fastest direct solve
  # there, and on many with MUMPS (PETSc's LU is sequential only).
  petsc_lu=(-ksp_type preonly -pc_type lu -pc_factor_mat_solver_type petsc)
  echo "level=$level $(on_threads 1 "${fenics[@]}" "${files[@]}" "${petsc_lu[@]}" 2> /dev/null) solver=petsc-lu load=$(cut -d' ' -f1 /proc/loadavg)" >> "$results"
  echo "level=$level $(on_threads 1 "${fenics[@]}" "${files[@]}" 2> /dev/null) solver=mumps load=$(cut -d' ' -f1 /proc/loadavg)" >> "$results"
  echo "level=$level $(on_threads 1 "${mpi[@]}" "${fenics[@]}" "${files[@]}" 2> /dev/null) solver=mumps load=$(cut -d' ' -f1 /proc/loadavg)" >> "$results"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "$steps steps of 1 s per run; load before $load_before, after $load_after; $(grep '^triad' "$results" | sed 's/triad //' | tr '\n' ' ')"
echo
/usr/bin/python3 "$root/bench/scaling_table.py" "$results" "$steps"
