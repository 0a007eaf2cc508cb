// The integer widths the noise code computes in: the same names and types the
// host contract gives them, so that values pass between the two unchanged. A
// file that sees both declarations fails to compile if they ever differ.
#pragma once

#include <cstdint>

using SInt32 = std::int32_t;
using UInt32 = std::uint32_t;
