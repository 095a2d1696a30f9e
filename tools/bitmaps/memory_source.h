#pragma once

#include "bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace fixture {

// Bytes in memory for the reader; a claimed size larger than the bytes stands
// for a file that shrinks while it is read.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string bytes, std::uint64_t claimedSize = 0)
        : bytes(std::move(bytes))
        , size(claimedSize ? claimedSize : this->bytes.size())
    { }

    std::uint64_t Size() const override { return size; }
    std::size_t Read(std::uint8_t* into, std::size_t count) override
    {
        const std::size_t step = std::min(count, bytes.size() - position);
        std::memcpy(into, bytes.data() + position, step);
        position += step;
        return step;
    }

private:
    std::string bytes;
    std::uint64_t size;
    std::size_t position = 0;
};

} // namespace fixture
