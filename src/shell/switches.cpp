/*
 * Turns command-line words into switch flags and start points, and the flags into display
 * settings. parse_switches sets flags in the global cmd_switch objects, and the functions at the
 * end read them, so parsing has to come first. The --from value takes a separate path: from_switch
 * finds it and parse_show_point decodes it, with plain_number checking each decimal part. Errors
 * are returned to the caller as empty results or text, and nothing here prints or exits.
 */
#include "shell/switches.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>

#include "display/video_manager.h"

namespace tarlo {

cmd_switch switch_audio{"audio", "manual sound setup", "audio setup enabled", 0};
cmd_switch switch_window{"window", "run demo in a window", "windowed mode enabled", 0};
cmd_switch switch_lowmem{"lowmem", "minimize memory requirements", "running in memory-saving mode", 0};
cmd_switch switch_hicolor{"hicolor", "use hicolor instead of truecolor", "using hicolor mode if possible", 0};
cmd_switch switch_triple{"triple", "use triple buffering if possible (default)", "using triple buffer if possible", 0};
cmd_switch switch_double{"double", "use double buffering if possible", "using double buffer if possible", 0};
cmd_switch switch_single{"single", "disable page buffering", "page buffering disabled", 0};
cmd_switch switch_sharp{"sharp", "scale up by whole pixels, smooth the rest (default)", "sharp scaling", 0};
cmd_switch switch_smooth{"smooth", "scale up smoothly", "smooth scaling", 0};
cmd_switch switch_nearest{"nearest", "scale up by repeating pixels", "nearest-pixel scaling", 0};
cmd_switch switch_verbose{"verbose", "describe the sound output and its underruns", "verbose", 0};

// The closing null is what stops the search in parse_switches, so new switches go before it.
cmd_switch* const switch_table[] = {&switch_audio,  &switch_window, &switch_lowmem, &switch_hicolor,
                                    &switch_triple, &switch_double, &switch_single, &switch_sharp,
                                    &switch_smooth, &switch_nearest, nullptr};
cmd_switch* const diagnostic_switch_table[] = {&switch_verbose, nullptr};

namespace {

// ASCII only: the locale must not decide what a switch is.
constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool same_name(const char* word, const char* name)
{
    for (; *word && *name; ++word, ++name)
        if (lower(*word) != lower(*name))
            return false;
    // The loop stops when either string ends, and the names match only if both ended together.
    // "low" against "lowmem" leaves a null facing 'm' and fails.
    return *word == *name;
}

}  // namespace

void parse_switches(int count, const char* const* words, cmd_switch* const* table)
{
    for (int i = 0; i < count; ++i) {
        const char* word = words[i];
        if (word[0] == '-' || word[0] == '/')
            ++word;
        for (cmd_switch* const* s = table; *s; ++s) {
            if (same_name(word, (*s)->name)) {
                (*s)->flag = 1;
                // Each word sets at most one flag, but later words are still examined, so several
                // switches can be given at once.
                break;
            }
        }
    }
}

namespace {

// A plain decimal number: digits with at most one point, no sign, no exponent.
std::optional<double> plain_number(std::string_view text)
{
    // A lone point has no digits and is refused here, while "5." and ".5" pass the loop below and
    // read as 5 and 0.5.
    if (text.empty() || text == ".")
        return std::nullopt;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (c < '0' || c > '9')
            return std::nullopt;
    }
    // strtod rather than from_chars: not every standard library we build
    // with has the floating-point form. The digits were checked above, and
    // the program never changes the C locale's decimal point.
    const std::string digits(text);
    char* end = nullptr;
    const double value = std::strtod(digits.c_str(), &end);
    // The end check refuses text that strtod read only in part. The finite check refuses a digit
    // string so long that its value overflows to infinity.
    if (end != digits.c_str() + digits.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

std::optional<show_point> parse_show_point(std::string_view text)
{
    // A bare "0x" is too short for this branch and falls through to plain_number, which refuses
    // the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        const std::string_view digits = text.substr(2);
        std::uint32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // from_chars stops at the first character that is not a hex digit, so the end must be
        // compared as well. Four digits at most keep the value within 0xFFFF: "0x2300" gives 8960,
        // which is 35 x 256 + 0.
        if (ec != std::errc{} || end != digits.data() + digits.size() || digits.size() > 4)
            return std::nullopt;
        return show_point{.is_position = true, .position = value};
    }
    // Splits at the first colon: "3:32.5" becomes 3 x 60 + 32.5 = 212.5 s. Only the seconds may
    // have a fraction, and they must stay below 60, while the minutes have no such limit. In
    // "1:2:3" the rest, "2:3", is not a plain number, so the text is refused.
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view minutes_text = text.substr(0, colon);
        if (minutes_text.find('.') != std::string_view::npos)
            return std::nullopt;
        const auto minutes = plain_number(minutes_text);
        const auto seconds = plain_number(text.substr(colon + 1));
        if (!minutes || !seconds || *seconds >= 60)
            return std::nullopt;
        return show_point{.seconds = *minutes * 60 + *seconds};
    }
    if (const auto seconds = plain_number(text))
        return show_point{.seconds = *seconds};
    return std::nullopt;
}

std::optional<show_point> from_switch(int count, const char* const* words, std::string& error)
{
    std::optional<show_point> point;
    for (int i = 0; i < count; ++i) {
        if (std::string_view(words[i]) != "--from")
            continue;
        if (i + 1 >= count) {
            error = "--from needs a TIME: seconds (212.5), minutes:seconds (3:32.5) or a music position (0x2300)";
            return std::nullopt;
        }
        // When --from is repeated the last value wins, but an earlier malformed one has already
        // ended the search with an error.
        point = parse_show_point(words[i + 1]);
        if (!point) {
            error = std::string("--from ") + words[i + 1] +
                    ": not a TIME (seconds such as 212.5, minutes:seconds such as 3:32.5, or a music "
                    "position such as 0x2300)";
            return std::nullopt;
        }
        // Steps over the value so that it is not examined as a word of its own.
        ++i;
    }
    return point;
}

std::string format_show_time(double seconds)
{
    // Rounds to tenths before splitting off the minutes. 59.97 becomes 60.0 and prints as
    // "1:00.0"; splitting first would print "0:60.0".
    const double tenths = std::floor(seconds * 10 + 0.5) / 10;
    const int minutes = static_cast<int>(tenths / 60);
    char text[32];
    std::snprintf(text, sizeof text, "%d:%04.1f", minutes, tenths - minutes * 60);
    return text;
}

void apply_display_switches(video_manager& video)
{
    if (switch_hicolor.flag)
        video.set_hicolor(1);
    // With none of the three buffer switches given, set_buffers is not called and the manager
    // keeps the count it has.
    if (switch_triple.flag)
        video.set_buffers(3);
    if (switch_double.flag)
        video.set_buffers(2);
    if (switch_single.flag)
        video.set_buffers(1);
    video.set_scale_filter(switched_scale_filter());
}

scale_filter switched_scale_filter()
{
    // Tested in reverse table order, so that the last one in the table wins. switch_sharp needs no
    // test, because sharp is also the result when no filter is given.
    if (switch_nearest.flag)
        return scale_filter::nearest;
    if (switch_smooth.flag)
        return scale_filter::smooth;
    return scale_filter::sharp;
}

std::span<const mode_size> switched_size_list()
{
    if (switch_window.flag)
        return window_size_list;
    return fullscreen_size_list;
}

}  // namespace tarlo
