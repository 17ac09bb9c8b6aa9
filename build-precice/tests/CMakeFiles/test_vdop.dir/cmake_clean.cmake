file(REMOVE_RECURSE
  "CMakeFiles/test_vdop.dir/test_vdop.cpp.o"
  "CMakeFiles/test_vdop.dir/test_vdop.cpp.o.d"
  "test_vdop"
  "test_vdop.pdb"
  "test_vdop[1]_tests.cmake"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_vdop.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
