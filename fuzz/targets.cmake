# The fast-against-plain targets, one per module with a fast path: each calls
# the shipped kernels and their plain references on the same decoded input,
# differential/NAME.cpp built as fuzz_NAME_differential.
file(GLOB mex_fuzz_differential_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/differential/*.cpp)
set(MEX_FUZZ_DIFFERENTIAL)
foreach(source IN LISTS mex_fuzz_differential_sources)
    get_filename_component(module ${source} NAME_WE)
    list(APPEND MEX_FUZZ_DIFFERENTIAL ${module})
endforeach()
