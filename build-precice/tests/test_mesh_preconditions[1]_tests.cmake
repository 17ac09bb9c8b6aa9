add_test([=[MeshPreconditions.Diagnostics]=]  /work/wt/driver/build-precice/tests/test_mesh_preconditions [==[--gtest_filter=MeshPreconditions.Diagnostics]==] --gtest_also_run_disabled_tests)
set_tests_properties([=[MeshPreconditions.Diagnostics]=]  PROPERTIES WORKING_DIRECTORY /work/wt/driver/build-precice/tests SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==])
set(  test_mesh_preconditions_TESTS MeshPreconditions.Diagnostics)
