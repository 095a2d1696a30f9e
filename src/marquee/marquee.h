#pragma once

#include "text.h"

#include <concepts>
#include <cstdint>
#include <utility>

// Anything whose text a marquee can read and write: a window's caption, a
// memo's content, or a test double.
template <typename Target>
concept TextTarget = requires(Target& target, const Text& text)
{
    {
        std::as_const(target).GetText()
        } -> std::convertible_to<Text>;
    target.SetText(text);
};

// One tick of a typewriter marquee. While the position is within the message,
// the character at it is appended to whatever the target shows and the position
// moves on; any other position (one past the end, or never armed) resets the
// target to a single space and starts the message over.
template <TextTarget Target>
void MarqueeStep(const Text& message, std::int32_t& position, Target& target)
{
    const auto length = static_cast<std::int64_t>(message.size());
    if (position >= 1 && position <= length) {
        target.SetText(target.GetText() + message[static_cast<std::size_t>(position - 1)]);
        ++position;
    } else {
        target.SetText(" ");
        position = 1;
    }
}
