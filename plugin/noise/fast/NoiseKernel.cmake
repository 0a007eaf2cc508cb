# The fast noise kernel as a library of its own, for the tests and benchmarks
# that exercise it apart from the rest of the plug-in (which compiles the
# same sources into fractalnoise_core through its glob). It needs nothing but
# the C++ library.
include_guard(GLOBAL)
file(GLOB FN_NOISE_FAST_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/*.cpp")
add_library(fn_noise_fast STATIC ${FN_NOISE_FAST_SOURCES})
target_include_directories(fn_noise_fast PUBLIC "${CMAKE_CURRENT_LIST_DIR}")

# The renderer's own arithmetic the kernel must reproduce (lattice, one-point
# sum, plane mapping), for the identity tests and the benchmarks to compare
# against without waiting on the rest of the plug-in to build.
set(FN_NOISE_DIR "${CMAKE_CURRENT_LIST_DIR}/..")
add_library(fn_noise_reference STATIC
  "${FN_NOISE_DIR}/LatticeNoise.cpp" "${FN_NOISE_DIR}/CalcNoise.cpp" "${FN_NOISE_DIR}/FractalEvaluator.cpp"
  "${FN_NOISE_DIR}/PlaneMapping.cpp")
target_include_directories(fn_noise_reference PUBLIC "${FN_NOISE_DIR}")
