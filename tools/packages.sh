# Debian packages of each job; sourced by the run and test scripts.
BUILD_PACKAGES=(cmake make g++ libgomp1 libboost-graph-dev libpugixml-dev nlohmann-json3-dev libmuparser-dev libsuitesparse-dev libgmsh-dev)
TEST_PACKAGES=(libgtest-dev libgmock-dev gmsh python3 python3-vtk9 gnuplot-nox)
OPENFOAM_PACKAGES=(openfoam dpkg-dev g++ make libopenmpi-dev pkg-config)
FUZZ_PACKAGES=(clang libclang-rt-14-dev)
BENCH_PACKAGES=(libbenchmark-dev libeigen3-dev)
