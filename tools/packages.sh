# Debian packages of each job; sourced by the run and test scripts.
# libopenblas0-pthread takes over libblas.so.3 and liblapack.so.3 (Debian's
# alternatives), which CHOLMOD's supernodal factorisation calls: the reference
# BLAS is several times slower there. Its own thread pool, rather than the
# OpenMP build's, copes with a busy machine (the OpenMP build's factorisation
# at 10^6 rows took minutes on 15 threads beside other work).
BUILD_PACKAGES=(cmake make g++ libgomp1 libboost-graph-dev libpugixml-dev nlohmann-json3-dev libmuparser-dev libsuitesparse-dev libgmsh-dev libopenblas0-pthread)
# petsc-dev: the PETSc solver and its tests (skipped without it).
TEST_PACKAGES=(libgtest-dev libgmock-dev gmsh python3 python3-vtk9 gnuplot-nox petsc-dev)
OPENFOAM_PACKAGES=(openfoam dpkg-dev g++ make libopenmpi-dev pkg-config)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
BENCH_PACKAGES=(libbenchmark-dev libeigen3-dev)
