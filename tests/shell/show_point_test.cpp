// TIME as "--from" takes it: seconds, minutes:seconds, a music position.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/switches.h"

namespace tarlo {
namespace {

// Only one of seconds and position is compared, chosen by is_position; refused texts set neither.
struct time_case {
    const char* text;
    bool valid;
    bool is_position;
    double seconds;
    std::uint32_t position;
};

// "3:32.5" is 3 * 60 + 32.5 = 212.5 and so equals the first row. A position takes one to four
// hexadecimal digits after 0x in either case.
const time_case time_cases[] = {
    {"212.5", true, false, 212.5, 0},
    {"0", true, false, 0.0, 0},
    {"7", true, false, 7.0, 0},
    {".5", true, false, 0.5, 0},
    {"3:32.5", true, false, 212.5, 0},
    {"0:00", true, false, 0.0, 0},
    {"10:05", true, false, 605.0, 0},
    {"0x2300", true, true, 0, 0x2300},
    {"0X1d08", true, true, 0, 0x1D08},
    {"0x5", true, true, 0, 0x0005},
    {"-1", false, false, 0, 0},
    {"-0:10", false, false, 0, 0},
    {"3:-5", false, false, 0, 0},
    {"", false, false, 0, 0},
    {".", false, false, 0, 0},
    {"abc", false, false, 0, 0},
    {"12s", false, false, 0, 0},
    {"1e3", false, false, 0, 0},
    {"inf", false, false, 0, 0},
    {"nan", false, false, 0, 0},
    {"1.2.3", false, false, 0, 0},
    {"3:60", false, false, 0, 0},   // seconds of a minute stop at 59.9...
    {"1.5:00", false, false, 0, 0},
    {"3:", false, false, 0, 0},
    {":30", false, false, 0, 0},
    {"1:2:3", false, false, 0, 0},
    {"0x", false, false, 0, 0},
    {"0x12345", false, false, 0, 0},  // more than order and row
    {"0x23g0", false, false, 0, 0},
    {"0x-100", false, false, 0, 0},
};

TEST(ShowPoint, ParsesEveryFormAndRefusesTheRest)
{
    for (const time_case& c : time_cases) {
        SCOPED_TRACE(c.text);
        const std::optional<show_point> p = parse_show_point(c.text);
        // Stops the test on a mismatch, so the code below reads p only when a value was expected
        // and is there.
        ASSERT_EQ(p.has_value(), c.valid);
        if (!p)
            continue;
        EXPECT_EQ(p->is_position, c.is_position);
        if (c.is_position)
            EXPECT_EQ(p->position, c.position);
        else
            EXPECT_DOUBLE_EQ(p->seconds, c.seconds);
    }
}

TEST(ShowPoint, FromSwitchTakesTheNextWordAndExplainsABadOne)
{
    // Three outcomes are told apart: no switch gives neither value nor error, a good one a value,
    // a bad one only an error text.
    struct words_case {
        std::vector<const char*> words;
        bool present;
        double seconds;
        bool error;
    };
    const words_case cases[] = {
        {{"window"}, false, 0, false},
        {{"--from", "1:00", "window"}, true, 60, false},
        {{"lowmem", "--from", "12"}, true, 12, false},
        {{"--from", "1", "--from", "2"}, true, 2, false},  // the last one counts
        {{"--from"}, false, 0, true},
        {{"--from", "soon"}, false, 0, true},
        {{"--from", "-3"}, false, 0, true},
    };
    for (const words_case& c : cases) {
        // Fresh for each case, so a message from an earlier row can't pass for a new one.
        std::string error;
        // The words start at index 0, without a program name in front.
        const std::optional<show_point> p = from_switch(int(c.words.size()), c.words.data(), error);
        SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
        EXPECT_EQ(p.has_value(), c.present);
        EXPECT_EQ(!error.empty(), c.error) << error;
        if (p) {
            EXPECT_DOUBLE_EQ(p->seconds, c.seconds);
        }
    }
}

TEST(ShowPoint, FormatsForPeople)
{
    // 422.46 is 7 * 60 + 2.46, and 2.46 rounds to 2.5. Rounding has to come before the split into
    // minutes: 59.96 becomes 60.0 and carries to 1:00.0, where splitting first would give 0:60.0.
    EXPECT_EQ(format_show_time(0), "0:00.0");
    EXPECT_EQ(format_show_time(212.5), "3:32.5");
    EXPECT_EQ(format_show_time(422.46), "7:02.5");
    EXPECT_EQ(format_show_time(59.96), "1:00.0");
}

}  // namespace
}  // namespace tarlo
