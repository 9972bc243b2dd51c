#include "platform/web/dom_keys.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

struct key_case {
    std::string_view code;
    std::uint32_t key;
};

// The desktop's codes for the same keys, the ends of every range, and names
// that look close to valid ones but are not.
constexpr key_case cases[] = {
    {"KeyA", 'A'},        {"KeyZ", 'Z'},       {"KeyS", 0x53},      {"KeyI", 0x49},
    {"Digit0", '0'},      {"Digit9", '9'},     {"F1", 0x70},        {"F9", 0x78},
    {"F10", 0x79},        {"F12", 0x7B},       {"Escape", 0x1B},    {"Backspace", 0x08},
    {"Tab", 0x09},        {"Enter", 0x0D},     {"NumpadEnter", 0x0D}, {"Space", 0x20},
    {"ArrowLeft", 0x25},  {"ArrowUp", 0x26},   {"ArrowRight", 0x27}, {"ArrowDown", 0x28},
    {"PageUp", 0x21},     {"PageDown", 0x22},  {"Home", 0x24},
    {"F0", 0},            {"F13", 0},          {"F01", 0},          {"F1x", 0},
    {"F", 0},             {"Keya", 0},         {"KeyAB", 0},        {"Key", 0},
    {"Digit", 0},         {"Digit10", 0},      {"Numpad1", 0},      {"ShiftLeft", 0},
    {"escape", 0},        {"", 0},
};

TEST(DomKeys, MapsEventCodesToTheShowsKeys)
{
    for (const key_case& c : cases)
        EXPECT_EQ(tarlo::platform::virtual_key_from_dom(c.code), c.key) << "code \"" << c.code << "\"";
}

}  // namespace
