# CMake generated Testfile for 
# Source directory: /work/wt/driver/tests
# Build directory: /work/wt/driver/build-precice/tests
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
include("/work/wt/driver/build-precice/tests/test_assembly[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_binaryio[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_coupling_guard[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_crs_matrix[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_cup_mesh[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_cuthill_mckee[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_elements[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_fem_matrix[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_generate_mesh[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_initial_field[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_jacobi[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_matrix_checks[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_edge_derivations[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_input[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_lifting[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_output[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_preconditions[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_queries[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_reader_errors[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_renumbering[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_square[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_mesh_vector_field[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_precondition[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_run_coupled[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_solid_heat[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_standalone_coupling[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_utils[1]_include.cmake")
include("/work/wt/driver/build-precice/tests/test_vdop[1]_include.cmake")
