file(REMOVE_RECURSE
  "CMakeFiles/generate_mesh.dir/case_files.cpp.o"
  "CMakeFiles/generate_mesh.dir/case_files.cpp.o.d"
  "CMakeFiles/generate_mesh.dir/gmsh_triangles.cpp.o"
  "CMakeFiles/generate_mesh.dir/gmsh_triangles.cpp.o.d"
  "CMakeFiles/generate_mesh.dir/main.cpp.o"
  "CMakeFiles/generate_mesh.dir/main.cpp.o.d"
  "CMakeFiles/generate_mesh.dir/triangulation.cpp.o"
  "CMakeFiles/generate_mesh.dir/triangulation.cpp.o.d"
  "generate_mesh"
  "generate_mesh.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/generate_mesh.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
