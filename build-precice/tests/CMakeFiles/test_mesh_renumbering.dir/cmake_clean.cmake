file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_renumbering.dir/test_mesh_renumbering.cpp.o"
  "CMakeFiles/test_mesh_renumbering.dir/test_mesh_renumbering.cpp.o.d"
  "test_mesh_renumbering"
  "test_mesh_renumbering.pdb"
  "test_mesh_renumbering[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_renumbering.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
