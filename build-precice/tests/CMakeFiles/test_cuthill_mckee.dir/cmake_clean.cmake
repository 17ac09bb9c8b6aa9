file(REMOVE_RECURSE
  "CMakeFiles/test_cuthill_mckee.dir/test_cuthill_mckee.cpp.o"
  "CMakeFiles/test_cuthill_mckee.dir/test_cuthill_mckee.cpp.o.d"
  "test_cuthill_mckee"
  "test_cuthill_mckee.pdb"
  "test_cuthill_mckee[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_cuthill_mckee.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
