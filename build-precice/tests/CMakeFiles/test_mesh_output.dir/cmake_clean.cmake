file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_output.dir/test_mesh_output.cpp.o"
  "CMakeFiles/test_mesh_output.dir/test_mesh_output.cpp.o.d"
  "test_mesh_output"
  "test_mesh_output.pdb"
  "test_mesh_output[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_output.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
