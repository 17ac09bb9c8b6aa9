file(REMOVE_RECURSE
  "CMakeFiles/test_crs_matrix.dir/test_crs_matrix.cpp.o"
  "CMakeFiles/test_crs_matrix.dir/test_crs_matrix.cpp.o.d"
  "test_crs_matrix"
  "test_crs_matrix.pdb"
  "test_crs_matrix[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_crs_matrix.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
