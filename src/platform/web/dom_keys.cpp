/*
 * Translates browser key names by their form first and by a table last: letters and digits give
 * their own final character, function keys are computed, and the remaining names are searched for
 * in `named_keys`.
 */
#include "platform/web/dom_keys.h"

#include <array>
#include <charconv>

namespace tarlo::platform {

namespace {

struct named_key {
    std::string_view code;
    std::uint32_t key;
};

// Both Enter keys share 0x0D, so callers cannot tell them apart.
constexpr std::array named_keys{
    named_key{"Escape", 0x1B},    named_key{"Backspace", 0x08}, named_key{"Tab", 0x09},
    named_key{"Enter", 0x0D},     named_key{"NumpadEnter", 0x0D}, named_key{"Space", 0x20},
    named_key{"ArrowLeft", 0x25}, named_key{"ArrowUp", 0x26},   named_key{"ArrowRight", 0x27},
    named_key{"ArrowDown", 0x28}, named_key{"PageUp", 0x21},   named_key{"PageDown", 0x22},
    named_key{"Home", 0x24},
};

}  // namespace

std::uint32_t virtual_key_from_dom(std::string_view code)
{
    // "KeyA".."KeyZ", "Digit0".."Digit9", "F1".."F12".
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return std::uint32_t(code[3]);
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return std::uint32_t(code[5]);
    // "F5" gives 0x74 and "F12" gives 0x7B. The digits must run to the end of the name and a
    // leading zero is refused, so "F1x", "F05" and "F13" all give 0.
    if (code.size() >= 2 && code.size() <= 3 && code[0] == 'F' && code[1] != '0') {
        unsigned n = 0;
        const auto [end, error] = std::from_chars(code.data() + 1, code.data() + code.size(), n);
        if (error == std::errc{} && end == code.data() + code.size() && n >= 1 && n <= 12)
            return 0x70 + (n - 1);
        return 0;
    }
    for (const named_key& k : named_keys)
        if (k.code == code)
            return k.key;
    return 0;
}

}  // namespace tarlo::platform
