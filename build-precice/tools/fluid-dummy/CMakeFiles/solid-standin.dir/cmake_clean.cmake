file(REMOVE_RECURSE
  "CMakeFiles/solid-standin.dir/solid_standin.cpp.o"
  "CMakeFiles/solid-standin.dir/solid_standin.cpp.o.d"
  "solid-standin"
  "solid-standin.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/solid-standin.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
