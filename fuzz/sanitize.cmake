# A whole-build sanitizer mode for the 32-bit tests (GCC's lib32ubsan1 and
# lib32asan8). Every report ends the program, so a test with undefined
# behaviour fails. The modules then need the sanitizer's runtime, so they are
# no longer the plain deliverables: the ELF frame tests and the Octave build
# are left out of such a build.
if(NOT MEX_SANITIZE)
    return()
endif()
set(mex_sanitize_flags -fsanitize=${MEX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
if(MEX_SANITIZE MATCHES "undefined")
    # GCC leaves these out of -fsanitize=undefined; a double out of range of
    # the integer it is converted to is undefined behaviour all the same.
    list(APPEND mex_sanitize_flags -fsanitize=float-cast-overflow)
endif()
add_compile_options(${mex_sanitize_flags})
add_link_options(${mex_sanitize_flags})
