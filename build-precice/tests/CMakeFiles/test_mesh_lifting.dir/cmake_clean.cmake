file(REMOVE_RECURSE
  "CMakeFiles/test_mesh_lifting.dir/test_mesh_lifting.cpp.o"
  "CMakeFiles/test_mesh_lifting.dir/test_mesh_lifting.cpp.o.d"
  "test_mesh_lifting"
  "test_mesh_lifting.pdb"
  "test_mesh_lifting[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_mesh_lifting.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
