file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_queries.dir/test_mesh_queries.cpp.o"
  "CMakeFiles/test_mesh_queries.dir/test_mesh_queries.cpp.o.d"
  "test_mesh_queries"
  "test_mesh_queries.pdb"
  "test_mesh_queries[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_queries.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
