file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_preconditions.dir/test_mesh_preconditions.cpp.o"
  "CMakeFiles/test_mesh_preconditions.dir/test_mesh_preconditions.cpp.o.d"
  "test_mesh_preconditions"
  "test_mesh_preconditions.pdb"
  "test_mesh_preconditions[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_preconditions.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
