# CMake generated Testfile for 
# Source directory: /work/wt/driver/plugin
# Build directory: /work/wt/driver/build-precice/plugin
# 
# This file includes the relevant testing commands required for 
# testing this directory and lists subdirectories to be tested as well.
add_test([=[CodeStreamEntry.WritesTheValueAndNothingElseForAnyDictionary]=] "/work/wt/driver/build-precice/plugin/test_codestream_entry" "--gtest_filter=CodeStreamEntry.WritesTheValueAndNothingElseForAnyDictionary")
set_tests_properties([=[CodeStreamEntry.WritesTheValueAndNothingElseForAnyDictionary]=] PROPERTIES  ENVIRONMENT "WM_PROJECT_DIR=/opt/openfoam-src" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" _BACKTRACE_TRIPLES "/usr/share/cmake-3.25/Modules/GoogleTest.cmake;402;add_test;/work/wt/driver/plugin/CMakeLists.txt;118;gtest_add_tests;/work/wt/driver/plugin/CMakeLists.txt;0;")
add_test([=[CodeStreamEntry.IsTheOnlyExportAndUnmangled]=] "/work/wt/driver/build-precice/plugin/test_codestream_entry" "--gtest_filter=CodeStreamEntry.IsTheOnlyExportAndUnmangled")
set_tests_properties([=[CodeStreamEntry.IsTheOnlyExportAndUnmangled]=] PROPERTIES  ENVIRONMENT "WM_PROJECT_DIR=/opt/openfoam-src" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" _BACKTRACE_TRIPLES "/usr/share/cmake-3.25/Modules/GoogleTest.cmake;402;add_test;/work/wt/driver/plugin/CMakeLists.txt;118;gtest_add_tests;/work/wt/driver/plugin/CMakeLists.txt;0;")
add_test([=[CodeStreamEntry.ShippedSourcesBuildWithWmakeWhereOpenFoamLooks]=] "/work/wt/driver/build-precice/plugin/test_codestream_entry" "--gtest_filter=CodeStreamEntry.ShippedSourcesBuildWithWmakeWhereOpenFoamLooks")
set_tests_properties([=[CodeStreamEntry.ShippedSourcesBuildWithWmakeWhereOpenFoamLooks]=] PROPERTIES  ENVIRONMENT "WM_PROJECT_DIR=/opt/openfoam-src" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" _BACKTRACE_TRIPLES "/usr/share/cmake-3.25/Modules/GoogleTest.cmake;402;add_test;/work/wt/driver/plugin/CMakeLists.txt;118;gtest_add_tests;/work/wt/driver/plugin/CMakeLists.txt;0;")
add_test([=[CodeStreamCase.PrebuiltLibraryIsLoadedWithoutCompiling]=] "/work/wt/driver/build-precice/plugin/test_codestream_case" "--gtest_filter=CodeStreamCase.PrebuiltLibraryIsLoadedWithoutCompiling")
set_tests_properties([=[CodeStreamCase.PrebuiltLibraryIsLoadedWithoutCompiling]=] PROPERTIES  ENVIRONMENT "WM_PROJECT_DIR=/opt/openfoam-src" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" _BACKTRACE_TRIPLES "/usr/share/cmake-3.25/Modules/GoogleTest.cmake;402;add_test;/work/wt/driver/plugin/CMakeLists.txt;118;gtest_add_tests;/work/wt/driver/plugin/CMakeLists.txt;0;")
add_test([=[CodeStreamCase.OpenFoamBuildsTheLibraryFromTheDirective]=] "/work/wt/driver/build-precice/plugin/test_codestream_case" "--gtest_filter=CodeStreamCase.OpenFoamBuildsTheLibraryFromTheDirective")
set_tests_properties([=[CodeStreamCase.OpenFoamBuildsTheLibraryFromTheDirective]=] PROPERTIES  ENVIRONMENT "WM_PROJECT_DIR=/opt/openfoam-src" SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" _BACKTRACE_TRIPLES "/usr/share/cmake-3.25/Modules/GoogleTest.cmake;402;add_test;/work/wt/driver/plugin/CMakeLists.txt;118;gtest_add_tests;/work/wt/driver/plugin/CMakeLists.txt;0;")
