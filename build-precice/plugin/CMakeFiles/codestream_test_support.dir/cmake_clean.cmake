file(REMOVE_RECURSE
  "CMakeFiles/codestream_test_support.dir/tests/test_support.cpp.o"
  "CMakeFiles/codestream_test_support.dir/tests/test_support.cpp.o.d"
  "libcodestream_test_support.a"
  "libcodestream_test_support.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/codestream_test_support.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
