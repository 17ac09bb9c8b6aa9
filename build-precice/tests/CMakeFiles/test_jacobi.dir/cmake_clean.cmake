file(REMOVE_RECURSE
  "CMakeFiles/test_jacobi.dir/test_jacobi.cpp.o"
  "CMakeFiles/test_jacobi.dir/test_jacobi.cpp.o.d"
  "test_jacobi"
  "test_jacobi.pdb"
  "test_jacobi[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_jacobi.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
