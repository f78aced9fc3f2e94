#pragma once

namespace tavrel {

// Injected into every page: a click on a web, mail or telephone link that would open a new window (target
// "_blank", or Control or Shift held) is cancelled and sent to the opener instead.
extern const char* const linkClickScript;

} // namespace tavrel
