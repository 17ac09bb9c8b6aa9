file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_input.dir/test_mesh_input.cpp.o"
  "CMakeFiles/test_mesh_input.dir/test_mesh_input.cpp.o.d"
  "test_mesh_input"
  "test_mesh_input.pdb"
  "test_mesh_input[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_input.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
