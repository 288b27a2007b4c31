// The host's colour value: red, green and blue as 0xRRGGBB in 32 bits.
#pragma once

#include <cstdint>

using Color = std::uint32_t;

inline constexpr Color COL_LIGHTRED = 0xFF0000;
inline constexpr Color COL_LIGHTBLUE = 0x0000FF;
