file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_edge_derivations.dir/test_mesh_edge_derivations.cpp.o"
  "CMakeFiles/test_mesh_edge_derivations.dir/test_mesh_edge_derivations.cpp.o.d"
  "test_mesh_edge_derivations"
  "test_mesh_edge_derivations.pdb"
  "test_mesh_edge_derivations[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_edge_derivations.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
