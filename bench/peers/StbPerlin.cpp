// The one translation unit that compiles stb_perlin's implementation.
#define STB_PERLIN_IMPLEMENTATION
#include <stb/stb_perlin.h>
