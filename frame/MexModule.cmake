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
# Each function and datum in a section of its own, so that the link keeps
# only what mexFunction reaches: a folder's kernels may serve the bindings
# with code its module never calls.
set(MEX_MODULE_COMPILE_OPTIONS ${MEX_MODULE_CODE_FLAGS} ${MEX_STACK_RULE} -ffunction-sections -fdata-sections)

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
    target_include_directories(${name} PRIVATE ${MEX_HOST_INCLUDE_DIR} ${MEX_FRAME_DIR})
    target_compile_options(${name} PRIVATE ${MEX_MODULE_COMPILE_OPTIONS})
    target_link_options(${name} PRIVATE
        -Wl,--version-script=${MEX_FRAME_DIR}/exports.map -Wl,-z,defs -Wl,--gc-sections)
    # --as-needed would drop libmat.so (and libm.so.6 in modules without maths).
    target_link_libraries(${name} PRIVATE -Wl,--no-as-needed mx mex mat m c -Wl,--as-needed)
endfunction()

# add_folder_module(NAME): the module of folder NAME (see modules.txt). Its
# kernels are the object library NAME_kernels and its references, if any,
# NAME_plain, both compiled as the module is, so that tests and benchmarks
# run the very code the module ships; either one gives its users the folder
# as an include directory.
function(add_module_objects target folder)
    add_library(${target} OBJECT ${ARGN})
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
    target_compile_options(${target} PRIVATE ${MEX_MODULE_COMPILE_OPTIONS})
    target_include_directories(${target} PUBLIC ${MEX_ROOT_DIR}/${folder} ${MEX_FRAME_DIR})
endfunction()

function(add_folder_module name)
    mex_module_sources(${name})
    if(NOT ${name}_GATEWAY_SOURCES)
        return()
    endif()
    add_module_objects(${name}_kernels ${name} ${${name}_KERNEL_SOURCES})
    if(${name}_PLAIN_SOURCES)
        add_module_objects(${name}_plain ${name} ${${name}_PLAIN_SOURCES})
    endif()
    add_mex_module(${name} ${${name}_GATEWAY_SOURCES} $<TARGET_OBJECTS:${name}_kernels>)
    target_include_directories(${name} PRIVATE ${MEX_ROOT_DIR}/${name})
endfunction()
