file(REMOVE_RECURSE
  "CMakeFiles/test_fem_matrix.dir/test_fem_matrix.cpp.o"
  "CMakeFiles/test_fem_matrix.dir/test_fem_matrix.cpp.o.d"
  "test_fem_matrix"
  "test_fem_matrix.pdb"
  "test_fem_matrix[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_fem_matrix.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
