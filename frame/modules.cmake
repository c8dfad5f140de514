# What every build of the modules reads, the 32-bit one and the 64-bit ones
# (fuzz targets, Python): the module list, the numerics flags, the host's
# sources and which of a module's sources are its gateway, kernels and
# references.
get_filename_component(MEX_ROOT_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# From modules.txt (its header says what each field is): MEX_MODULE_NAMES in
# the list's order, MEX_MODULE_EXACT_NAMES those that agree bit for bit across
# hosts, and for each name MEX_MODULE_INPUTS_<name>, MEX_MODULE_OUTPUTS_<name>,
# MEX_MODULE_GROUP_<name>, MEX_MODULE_EXAMPLE_<name> (mexcall's arguments, as
# typed in a shell) and MEX_MODULE_EXAMPLE_WHAT_<name>. A line that does not
# parse stops the configuration.
set(MEX_MODULE_NAMES)
set(MEX_MODULE_EXACT_NAMES)
file(READ ${MEX_ROOT_DIR}/modules.txt mex_module_text)
# One list element a line; a ";" inside a field stays part of it.
string(REPLACE ";" "\\;" mex_module_text "${mex_module_text}")
string(REPLACE "\n" ";" mex_module_lines "${mex_module_text}")
set(mex_field " *([^|]*[^ |]) *")
foreach(line IN LISTS mex_module_lines)
    if(line STREQUAL "" OR line MATCHES "^#")
        continue()
    endif()
    if(NOT line MATCHES "^([a-z_][a-z0-9_]*) *[|] *([0-9]+) *[|] *([0-9]+) *[|] *(exact|ulp) *[|]${mex_field}[|]${mex_field}[|]${mex_field}$")
        message(FATAL_ERROR "modules.txt: a line is not the seven fields its header describes: ${line}")
    endif()
    set(name ${CMAKE_MATCH_1})
    set(MEX_MODULE_INPUTS_${name} ${CMAKE_MATCH_2})
    set(MEX_MODULE_OUTPUTS_${name} ${CMAKE_MATCH_3})
    if(CMAKE_MATCH_4 STREQUAL "exact")
        list(APPEND MEX_MODULE_EXACT_NAMES ${name})
    endif()
    set(MEX_MODULE_GROUP_${name} "${CMAKE_MATCH_5}")
    set(MEX_MODULE_EXAMPLE_${name} "${CMAKE_MATCH_6}")
    set(MEX_MODULE_EXAMPLE_WHAT_${name} "${CMAKE_MATCH_7}")
    if(NOT " ${MEX_MODULE_EXAMPLE_${name}} " MATCHES " ${name} ")
        message(FATAL_ERROR "modules.txt: the example of ${name} does not call ${name}")
    endif()
    list(APPEND MEX_MODULE_NAMES ${name})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${MEX_ROOT_DIR}/modules.txt)

# The arithmetic of every build: no contraction into fused multiply-adds and
# nothing that reorders floating-point operations, so that each result is
# the operations in the order the sources write them. Flags a host's own
# compile line may carry that break this are taken out (make-style patterns).
set(MEX_NUMERICS_FLAGS -ffp-contract=off -fno-fast-math)
set(MEX_UNSAFE_FLAGS -ffast-math -Ofast -funsafe-math-optimizations -ffp-contract=% -march=%)

# Module code as every build compiles it: errors leave the gateway by the
# host's jump, never by a C++ exception, and nothing needs RTTI; unwind
# tables stay so that hosts which throw through the module still can.
set(MEX_MODULE_CODE_FLAGS -fno-exceptions -fno-rtti -fasynchronous-unwind-tables)

# The host stand-in's call path, which every host build compiles; its memory
# (guarded.cpp, with guard pages, or plain.cpp, heap blocks), the loader
# (module.cpp) or the libraries' front ends (mx.cpp, mex.cpp) come beside it.
set(MEXHOST_CALL_SOURCES ${MEX_ROOT_DIR}/host/src/call.cpp ${MEX_ROOT_DIR}/host/src/operations.cpp
    ${MEX_ROOT_DIR}/host/src/convert.cpp ${MEX_ROOT_DIR}/host/src/value.cpp)

# mex_build_defaults(): after project(), the build type (unless given) and
# the language of every build.
macro(mex_build_defaults)
    if(NOT CMAKE_BUILD_TYPE)
        set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
    endif()
    set(CMAKE_CXX_STANDARD 17)
    set(CMAKE_CXX_STANDARD_REQUIRED ON)
    set(CMAKE_CXX_EXTENSIONS OFF)
endmacro()

# mex_module_sources(NAME): NAME_GATEWAY_SOURCES, NAME_KERNEL_SOURCES and
# NAME_PLAIN_SOURCES, NAME_HEADERS, by the file names of modules.txt.
function(mex_module_sources name)
    file(GLOB sources CONFIGURE_DEPENDS ${MEX_ROOT_DIR}/${name}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${MEX_ROOT_DIR}/${name}/*.h)
    set(gateway)
    set(kernels)
    set(plain)
    foreach(file IN LISTS sources)
        get_filename_component(file_name ${file} NAME)
        if(file_name MATCHES "^gateway")
            list(APPEND gateway ${file})
        elseif(file_name MATCHES "_plain[.]cpp$")
            list(APPEND plain ${file})
        else()
            list(APPEND kernels ${file})
        endif()
    endforeach()
    set(${name}_GATEWAY_SOURCES ${gateway} PARENT_SCOPE)
    set(${name}_KERNEL_SOURCES ${kernels} PARENT_SCOPE)
    set(${name}_PLAIN_SOURCES ${plain} PARENT_SCOPE)
    set(${name}_HEADERS ${headers} PARENT_SCOPE)
endfunction()
