#pragma once

#include <cstdint>
#include <span>

namespace tavrel {

// An image stored in the program: 8-bit RGBA, row by row from the top.
struct WindowIcon {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

} // namespace tavrel
