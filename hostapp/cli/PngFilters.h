// PNG row filters, sixteen bytes at a time. A row's filter is the one of the
// five whose output has the least sum of absolute values, the bytes read as
// signed (ties go to the lower filter number).
//
// Rows are passed with room around them: the bpp bytes before cur and prev
// are zero (what the filters take for the pixel left of the first), and
// kFilterSlack bytes after them may be read.
#pragma once

#include <cstddef>
#include <cstdint>

namespace epihost::cli {

constexpr size_t kFilterSlack = 16;

// The number of the lightest filter for row cur under row prev (all zero
// for an image's first row). n: bytes in the row; bpp: bytes per pixel.
int ChooseFilter(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp);

// Writes the filter's type byte and then the row filtered: n + 1 bytes, and
// out has kFilterSlack more that may be overwritten.
void ApplyFilter(int filter, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp, uint8_t* out);

}  // namespace epihost::cli
