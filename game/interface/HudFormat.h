#pragma once
// Number texts of the in-hunt HUD, the same in every locale: whole numbers
// with "," between groups of three digits and reals with a "." before a fixed
// number of decimals. Never goes through the C library's locale.
#include <cstdint>
#include <string>

namespace tavrik {

// The decimal digits of max(0, value), grouped by "," from the right.
std::string hud_grouped(int64_t value);
// The digits of value (a minus sign when negative), no grouping.
std::string hud_int(int64_t value);
// value rounded half away from zero to `decimals` (0..6) places, with "."
// before them; a value that is not finite reads as 0.
std::string hud_fixed(double value, int decimals = 1);
// A real to a whole number, truncated toward zero; a value that is not finite
// or beyond ±9e15 is held there (0 for NaN).
int64_t hud_trunc(double value);
// Rounded up, held the same way.
int64_t hud_ceil(double value);

}  // namespace tavrik
