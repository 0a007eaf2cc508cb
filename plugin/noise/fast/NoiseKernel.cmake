# The fast noise kernel as a library of its own, for the tests and benchmarks
# that exercise it apart from the rest of the plug-in (which compiles the
# same sources into fractalnoise_core through its glob). It needs nothing but
# the C++ library.
include_guard(GLOBAL)
file(GLOB FN_NOISE_FAST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
add_library(fn_noise_fast STATIC ${FN_NOISE_FAST_SOURCES})
target_include_directories(fn_noise_fast PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
