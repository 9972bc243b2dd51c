// The show's virtual-key codes for the browser's key names.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarlo::platform {

// Virtual-key code for a KeyboardEvent `code` (the physical key, so the
// keyboard layout does not matter); 0 for keys the show has no code for.
// Letters give their upper-case ASCII codes, Escape 0x1B, like the desktop.
std::uint32_t virtual_key_from_dom(std::string_view code);

}  // namespace tarlo::platform
