file(REMOVE_RECURSE
  "CMakeFiles/solid_driver.dir/initial_field.cpp.o"
  "CMakeFiles/solid_driver.dir/initial_field.cpp.o.d"
  "libsolid_driver.a"
  "libsolid_driver.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/solid_driver.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
