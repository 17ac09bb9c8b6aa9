file(REMOVE_RECURSE
  "CMakeFiles/solid-heat.dir/main.cpp.o"
  "CMakeFiles/solid-heat.dir/main.cpp.o.d"
  "solid-heat"
  "solid-heat.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/solid-heat.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
