file(REMOVE_RECURSE
  "CMakeFiles/test_codestream_entry.dir/tests/test_codestream_entry.cpp.o"
  "CMakeFiles/test_codestream_entry.dir/tests/test_codestream_entry.cpp.o.d"
  "test_codestream_entry"
  "test_codestream_entry.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/test_codestream_entry.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
