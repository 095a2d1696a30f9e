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
    std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) override
    {
        if (offset >= bytes.size())
            return 0;
        const std::size_t step = std::min<std::uint64_t>(count, bytes.size() - offset);
        std::memcpy(into, bytes.data() + offset, step);
        return step;
    }

private:
    std::string bytes;
    std::uint64_t size;
};

} // namespace fixture
