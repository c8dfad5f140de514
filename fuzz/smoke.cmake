# Each fuzz target runs for a few seconds as a test. The targets are a 64-bit
# clang build of their own (fuzz/CMakeLists.txt), made as part of this build
# when clang++ is installed; without it, or in a sanitizer build, they are
# left out.
set(MEX_FUZZ_SECONDS 10 CACHE STRING "seconds each fuzz target runs as a test")
find_program(MEX_CLANGXX clang++)
if(MEX_SANITIZE OR NOT MEX_CLANGXX OR NOT BUILD_TESTING)
    return()
endif()
include(ExternalProject)
set(mex_fuzz_build ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(fuzz_targets
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}
    BINARY_DIR ${mex_fuzz_build}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${MEX_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_ALWAYS ON
    INSTALL_COMMAND "")
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
list(TRANSFORM MEX_FUZZ_DIFFERENTIAL APPEND _differential OUTPUT_VARIABLE differential_targets)
foreach(target ${MEX_MODULE_NAMES} ${differential_targets} accurate parser)
    add_test(NAME fuzz_${target}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/run.sh ${mex_fuzz_build} ${target} ${MEX_FUZZ_SECONDS})
endforeach()
