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

// The icon every window gets unless it names another; made from icons/32x32.png when the program is built.
WindowIcon defaultWindowIcon();

} // namespace tavrel
