file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_square.dir/test_mesh_square.cpp.o"
  "CMakeFiles/test_mesh_square.dir/test_mesh_square.cpp.o.d"
  "test_mesh_square"
  "test_mesh_square.pdb"
  "test_mesh_square[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_square.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
