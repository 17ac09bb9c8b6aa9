add_test([=[InitialField.ReadsInOrderAndKeepsWhatCannotBeRead]=]  /work/wt/driver/build-precice/tests/test_initial_field [==[--gtest_filter=InitialField.ReadsInOrderAndKeepsWhatCannotBeRead]==] --gtest_also_run_disabled_tests)
set_tests_properties([=[InitialField.ReadsInOrderAndKeepsWhatCannotBeRead]=]  PROPERTIES WORKING_DIRECTORY /work/wt/driver/build-precice/tests SKIP_REGULAR_EXPRESSION [==[\[  SKIPPED \]]==])
set(  test_initial_field_TESTS InitialField.ReadsInOrderAndKeepsWhatCannotBeRead)
