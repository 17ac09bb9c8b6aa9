file(REMOVE_RECURSE
  "CMakeFiles/coupling.dir/coupling.cpp.o"
  "CMakeFiles/coupling.dir/coupling.cpp.o.d"
  "CMakeFiles/coupling.dir/coupling_config.cpp.o"
  "CMakeFiles/coupling.dir/coupling_config.cpp.o.d"
  "CMakeFiles/coupling.dir/precice_coupling.cpp.o"
  "CMakeFiles/coupling.dir/precice_coupling.cpp.o.d"
  "CMakeFiles/coupling.dir/standalone_coupling.cpp.o"
  "CMakeFiles/coupling.dir/standalone_coupling.cpp.o.d"
  "libcoupling.a"
  "libcoupling.pdb"
)

# Per-language clean rules from dependency scanning.
foreach(lang CXX)
  include(CMakeFiles/coupling.dir/cmake_clean_${lang}.cmake OPTIONAL)
endforeach()
