file(REMOVE_RECURSE
  "CMakeFiles/fluid-dummy.dir/fluid_dummy.cpp.o"
  "CMakeFiles/fluid-dummy.dir/fluid_dummy.cpp.o.d"
  "fluid-dummy"
  "fluid-dummy.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/fluid-dummy.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
