#pragma once

#include <cstdint>

// The run-time library's pseudo-random generator: its state, reseeding from the
// clock, and drawing a whole number below a bound.
extern std::uint64_t RandSeed;

// Seeds the generator from the clock: the time of day in UTC, in milliseconds
// since midnight.
void Randomize();

// A whole number r with 0 <= r < range, each equally likely; 0 when range <= 0.
std::int32_t Random(std::int32_t range);
