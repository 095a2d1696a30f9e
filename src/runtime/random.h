#pragma once

#include <cstdint>

// The run-time library's pseudo-random generator: its state, reseeding from the
// clock, and drawing a whole number below a bound.
extern std::uint64_t RandSeed;

// The current time of day in UTC, in milliseconds since midnight.
std::uint32_t TimeOfDayMilliseconds();

// Seeds the generator from TimeOfDayMilliseconds().
void Randomize();

// A whole number r with 0 <= r < range, each equally likely; 0 when range <= 0.
std::int32_t Random(std::int32_t range);
