# add_mex_module(NAME SOURCE...): builds NAME.mexglx, a module the 32-bit host
# loads: no soname (so the base version definition is the file name), no run
# path, exactly mexFunction and mexVersion exported at version MEX, the host
# libraries needed in the host's order, and no C++ runtime of its own.
set(MEX_FRAME_DIR ${CMAKE_CURRENT_LIST_DIR})

# A module is C++ linked as C; without this CMake would still append the C++
# runtime to its link line. Targets linked as C++ get it from the driver.
set(CMAKE_CXX_IMPLICIT_LINK_LIBRARIES "")

# A 32-bit host may call with the stack aligned to 4 bytes only, as the old
# ABI promises; a function that keeps 16-byte SSE2 values on the stack then
# aligns its own frame. Functions that need no such alignment pay nothing.
set(MEX_STACK_RULE -mincoming-stack-boundary=2)

function(add_mex_module name)
    add_library(${name} SHARED ${ARGN} ${MEX_FRAME_DIR}/mexversion.cpp)
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        SUFFIX ".mexglx"
        NO_SONAME ON
        SKIP_BUILD_RPATH ON
        LINKER_LANGUAGE C
        LIBRARY_OUTPUT_DIRECTORY ${MEX_MODULE_DIR}
        LINK_DEPENDS ${MEX_FRAME_DIR}/exports.map)
    target_include_directories(${name} PRIVATE ${MEX_HOST_INCLUDE_DIR})
    # Errors leave the gateway by a jump, never by a C++ exception; unwind
    # tables stay so that hosts which throw through the module still can.
    target_compile_options(${name} PRIVATE
        -fno-exceptions -fno-rtti -fasynchronous-unwind-tables ${MEX_STACK_RULE})
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${MEX_FRAME_DIR}/exports.map -Wl,-z,defs)
    # --as-needed would drop libmat.so (and libm.so.6 in modules without maths).
    target_link_libraries(${name} PRIVATE -Wl,--no-as-needed mx mex mat m c -Wl,--as-needed)
endfunction()
