file(REMOVE_RECURSE
  "CMakeFiles/test_solid_heat.dir/test_solid_heat.cpp.o"
  "CMakeFiles/test_solid_heat.dir/test_solid_heat.cpp.o.d"
  "test_solid_heat"
  "test_solid_heat.pdb"
  "test_solid_heat[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_solid_heat.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
