file(REMOVE_RECURSE
  "CMakeFiles/test_matrix_checks.dir/test_matrix_checks.cpp.o"
  "CMakeFiles/test_matrix_checks.dir/test_matrix_checks.cpp.o.d"
  "test_matrix_checks"
  "test_matrix_checks.pdb"
  "test_matrix_checks[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_matrix_checks.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
