#include "random.h"

#include <chrono>

std::uint64_t RandSeed = 0;

namespace {

// The current time of day in UTC, in milliseconds since midnight.
std::uint32_t TimeOfDayMilliseconds()
{
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(sinceEpoch.count() % (24 * 60 * 60 * 1000));
}

} // namespace

void Randomize()
{
    RandSeed = TimeOfDayMilliseconds();
}

// SplitMix64: seeds that differ by little, as clock readings a tick apart do,
// still give unrelated numbers.
std::int32_t Random(std::int32_t range)
{
    RandSeed += 0x9e3779b97f4a7c15;
    std::uint64_t z = RandSeed;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    z ^= z >> 31;
    if (range <= 0)
        return 0;
    return static_cast<std::int32_t>(((z >> 32) * static_cast<std::uint64_t>(range)) >> 32);
}
