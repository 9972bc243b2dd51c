// What a user sees for each bad input: the real show, with the real parts and
// the generated data, run in a child process on the headless display and the
// offline sound form, over a copy of the data with one thing broken. Each
// case either ends with its message and exit code -1 (255 as the parent sees
// it) after the pre-exit functions gave back the display and the sound, or
// goes on playing; either way the folder holds afterwards exactly what it
// held before.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "platform/screen_manager.h"
#include "media_files.h"
#include "platform/display_headless.h"
#include "platform/sound_library.h"
#include "platform/window.h"
#include "resources/library.h"
#include "core/fatal.h"
#include "shell/main_loop.h"
#include "shell/process_entry.h"
#include "shell/startup.h"
#include "shell/message_pump.h"

namespace tarlo {
namespace {

namespace fs = std::filesystem;
using testing::bytes;
using ::testing::ExitedWithCode;

// ---------------------------------------------------------------------------
// The child's side: a display and a sound library that note being given
// back, and a last pre-exit function that reports what it saw.

struct watch {
    bool display_active = false;
    bool display_closed = false;
    bool music_started = false;
    bool sound_opened = false;
    bool sound_freed = false;
    int turns_after_start = 0;
};
watch seen;

class watched_display final : public screen_manager {
public:
    explicit watched_display(std::vector<platform::headless_mode> modes)
        : inner_(std::make_unique<platform::headless_screen_manager>(std::move(modes)))
    {
    }
    int set_buffers(int n) override
    {
        inner_->set_buffers(n);
        return screen_manager::set_buffers(n);
    }
    std::unique_ptr<display_mode> open(int width, int height, pixel_layout layout) override
    {
        return inner_->open(width, height, layout);
    }
    void activate(display_mode& mode) override
    {
        inner_->activate(mode);
        seen.display_active = true;
    }
    void close() override
    {
        inner_->close();
        seen.display_closed = true;
    }

private:
    std::unique_ptr<platform::headless_screen_manager> inner_;
};

class watched_sound final : public platform::sound_library {
public:
    explicit watched_sound(platform::sound_output output) : sound_library(output) {}
    bool init(int device, std::uint32_t frequency, std::uint32_t flags) override
    {
        seen.sound_opened = sound_library::init(device, frequency, flags);
        return seen.sound_opened;
    }
    bool music_play(std::uint32_t handle) override
    {
        seen.music_started = sound_library::music_play(handle);
        return seen.music_started;
    }
    void free() override
    {
        sound_library::free();
        seen.sound_freed = true;
    }
};

// Registered before the show's own: runs after all of them.
void report()
{
    std::fprintf(stderr, "\nafter exit: display=%s music=%s sound=%s\n",
                 !seen.display_active ? "never" : seen.display_closed ? "restored" : "LEFT",
                 seen.music_started ? "played" : "silent",
                 !seen.sound_opened ? "never" : seen.sound_freed ? "freed" : "LEFT");
}

struct child_setup {
    std::vector<platform::headless_mode> modes = {{640, 480, xrgb32_layout}};
    platform::sound_output sound = platform::sound_output::offline;
    platform::window_backend window = platform::window_backend::headless;
    bool use_headless_display = true;
    int turns = 8;          // loop turns after the music started, then close
    int screenshot_at = -1; // the turn that presses S
    bool drop_root = false; // so that a read-only folder is read-only to us
    std::vector<std::string> words;  // the command line
};

child_setup child;
platform::sound_library* child_sound = nullptr;

void on_pump()
{
    if (!seen.music_started)
        return;
    if (child.sound == platform::sound_output::offline)
        child_sound->advance(44100 / 25);
    const int turn = seen.turns_after_start++;
    if (turn == child.screenshot_at)
        platform::inject_event({platform::event_kind::key_down, vk_screenshot});
    if (turn >= child.turns)
        platform::inject_event({platform::event_kind::close_request});
}

[[noreturn]] void run_show_in(const fs::path& dir, const child_setup& setup)
{
    child = setup;
    if (::chdir(dir.c_str()) != 0)
        std::_Exit(90);
    if (setup.drop_root && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        std::_Exit(91);
    static watched_sound sound(setup.sound);
    child_sound = &sound;
    show_platform platform;
    platform.sound = &sound;
    platform.seed = 1;
    if (setup.use_headless_display)
        platform.display = [] { return std::unique_ptr<screen_manager>(new watched_display(child.modes)); };
    set_show_platform(std::move(platform));
    set_pump_hook(on_pump);
    atpreexit(report);
    static std::vector<std::string> words = setup.words;
    std::vector<char*> argv = {const_cast<char*>("tarlo")};
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    process_entry(int(argv.size()) - 1, argv.data(), show_main, setup.window);
}

// ---------------------------------------------------------------------------
// The parent's side: a scratch copy of the generated data to break.

struct member {
    std::string name;
    bytes data;
};

std::vector<member> generated_members()
{
    const fatal_handler previous = set_fatal_handler(&throw_fatal_error);
    libsystem archive((std::string(TARLO_DATA_DIR) + "/tarlo.dat").c_str());
    std::vector<member> out;
    for (std::size_t i = 0; i < archive.entries().size(); ++i) {
        file_handle* f = archive.open_entry(i);
        bytes data(std::size_t(archive.size(f)));
        if (!data.empty() && archive.read(data.data(), 1, data.size(), f) != data.size())
            ADD_FAILURE() << "short read of " << archive.entries()[i].name;
        archive.close(f);
        out.push_back({archive.entries()[i].name, std::move(data)});
    }
    set_fatal_handler(previous);
    return out;
}

bytes find_member(const std::vector<member>& members, const std::string& name)
{
    for (const member& m : members)
        if (m.name == name)
            return m.data;
    ADD_FAILURE() << name << " is not in the generated archive";
    return {};
}

// A non-square picture as a PNG file's bytes.
bytes non_square_png(const testing::scratch_dir& tmp)
{
    std::vector<std::uint32_t> pixels(64 * 32, 0x00808080);
    std::string error;
    const std::string path = tmp.file("wide.png");
    if (!capture::write_png_xrgb(path, reinterpret_cast<const std::uint8_t*>(pixels.data()), 64, 32, 64 * 4, error))
        ADD_FAILURE() << error;
    return testing::read_file(path);
}

bytes truncated(bytes b) { return bytes(b.begin(), b.begin() + std::ptrdiff_t(b.size() / 2)); }

// Keeps the first `keep` bytes and turns the rest into noise.
bytes scrambled(bytes b, std::size_t keep)
{
    for (std::size_t i = keep; i < b.size(); ++i)
        b[i] = std::uint8_t(b[i] * 31u + i * 7u + 0x5Bu);
    return b;
}

// How a case changes the data folder: the archive's members (empty result:
// leave the archive out), the archive's bytes, or the module's bytes.
struct breakage {
    std::function<void(std::vector<member>&, const testing::scratch_dir&)> members{};
    std::function<void(bytes&)> archive{};
    std::function<void(bytes&)> module{};
    bool no_archive = false;
    bool no_module = false;
};

void replace_member(std::vector<member>& members, const std::string& name, bytes data)
{
    for (member& m : members)
        if (m.name == name)
            m.data = std::move(data);
}

std::set<std::string> folder_listing(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.insert(e.path().filename().string());
    return names;
}

class BadInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!fs::exists(std::string(TARLO_DATA_DIR) + "/tarlo.dat"))
            GTEST_SKIP() << "generated data missing in " << TARLO_DATA_DIR;
        // Forked children share the parent's scratch folder; the parent
        // runs no threads of its own.
        GTEST_FLAG_SET(death_test_style, "fast");
        members_ = generated_members();
    }

    // Writes the broken data folder and returns its listing.
    std::set<std::string> prepare(const breakage& b)
    {
        std::vector<member> members = members_;
        if (b.members)
            b.members(members, tmp_);
        if (!b.no_archive) {
            std::vector<testing::archive_member> list;
            for (member& m : members)
                list.push_back({m.name, m.data});
            bytes archive = testing::build_archive(list, "bad input case");
            if (b.archive)
                b.archive(archive);
            dir_.write("tarlo.dat", archive);
        }
        if (!b.no_module) {
            bytes module = testing::read_file(std::string(TARLO_DATA_DIR) + "/7davora2.xm");
            if (b.module)
                b.module(module);
            dir_.write("7davora2.xm", module);
        }
        return folder_listing(dir_.path());
    }

    std::vector<member> members_;
    testing::scratch_dir tmp_;
    testing::scratch_dir dir_;
};

struct fatal_case {
    const char* what;
    breakage broken;
    const char* message;  // regular expression over the child's standard error
    // What the pre-exit functions had to give back: a bad archive ends the
    // show before the display and the sound are opened.
    const char* after = "after exit: display=restored music=silent sound=freed";
};

const char* const nothing_opened = "after exit: display=never music=silent sound=never";

TEST_F(BadInput, EachEndsWithItsMessageAndGivesEverythingBack)
{
    const std::vector<fatal_case> cases = {
        {"missing archive", {.no_archive = true}, "Library file tarlo\\.dat not found", nothing_opened},
        {"archive of noise",
         {.archive = [](bytes& a) { a = scrambled(a, 0); }},
         "File tarlo\\.dat is not a valid Tolvarine Library File", nothing_opened},
        {"truncated archive",
         {.archive = [](bytes& a) { a = truncated(a); }},
         "File tarlo\\.dat is not a valid Tolvarine Library File", nothing_opened},
        {"empty archive", {.archive = [](bytes& a) { a.clear(); }},
         "File tarlo\\.dat is not a valid Tolvarine Library File", nothing_opened},
        {"missing member",
         {.members = [](std::vector<member>& m, auto&) {
              std::erase_if(m, [](const member& x) { return x.name == "logo2.png"; });
          }},
         "File not found in library: logo2\\.png"},
        {"truncated PNG",
         {.members = [](std::vector<member>& m, auto&) { replace_member(m, "logo2.png", truncated(find_member(m, "logo2.png"))); }},
         "PNG error: "},
        {"corrupt PNG",
         {.members = [](std::vector<member>& m, auto&) { replace_member(m, "logo2.png", scrambled(find_member(m, "logo2.png"), 40)); }},
         "PNG error: "},
        {"PNG without its signature",
         {.members = [](std::vector<member>& m, auto&) { replace_member(m, "logo2.png", scrambled(find_member(m, "logo2.png"), 0)); }},
         "logo2\\.png is not a valid PNG file"},
        {"corrupt JPEG",
         {.members = [](std::vector<member>& m, auto&) { replace_member(m, "kage.jpg", scrambled(find_member(m, "kage.jpg"), 0)); }},
         "Not a JPEG file"},
        {"truncated 3DS",
         {.members = [](std::vector<member>& m, auto&) { replace_member(m, "ringe.3ds", truncated(find_member(m, "ringe.3ds"))); }},
         "Invalid 3DS file ringe\\.3ds: "},
        {"corrupt 3DS",
         {.members = [](std::vector<member>& m, auto&) { replace_member(m, "ringe.3ds", scrambled(find_member(m, "ringe.3ds"), 0)); }},
         "Invalid 3DS file ringe\\.3ds: "},
        {"non-square texture",
         {.members = [](std::vector<member>& m, const testing::scratch_dir& tmp) { replace_member(m, "metal.png", non_square_png(tmp)); }},
         "image must be square"},
        {"missing module", {.no_module = true}, "Error loading module file! \\(code 2\\)"},
        {"module of noise", {.module = [](bytes& x) { x = scrambled(x, 0); }}, "Error loading module file! \\(code 6\\)"},
        {"module header only", {.module = [](bytes& x) { x.resize(40); }}, "Error loading module file! \\(code 6\\)"},
    };
    for (const fatal_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = prepare(c.broken);
        // The pre-exit functions run before the message is shown.
        EXPECT_EXIT(run_show_in(dir_.path(), {}), ExitedWithCode(255),
                    std::string(c.after) + "\n(.|\n)*Error! " + c.message);
        EXPECT_EQ(folder_listing(dir_.path()), before) << "files left behind";
        for (const auto& e : fs::directory_iterator(dir_.path()))
            fs::remove_all(e.path());
    }
}

// With lowmem the first effect loads its logo only when the music already
// plays: the music is stopped on the way out too.
TEST_F(BadInput, BadMemberMetWhileTheMusicPlays)
{
    const std::set<std::string> before = prepare({.members = [](std::vector<member>& m, auto&) {
        replace_member(m, "logo2.png", scrambled(find_member(m, "logo2.png"), 0));
    }});
    child_setup setup;
    setup.words = {"lowmem"};
    EXPECT_EXIT(run_show_in(dir_.path(), setup), ExitedWithCode(255),
                "after exit: display=restored music=played sound=freed\n(.|\n)*Error! logo2\\.png is not a valid PNG file");
    EXPECT_EQ(folder_listing(dir_.path()), before);
}

// A cut-short JPEG decodes with its missing rows grey, and a cut-short module
// plays what it has: the show goes on, saying what it noticed.
TEST_F(BadInput, TruncatedJpegAndModuleGoOn)
{
    const std::set<std::string> before = prepare(
        {.members = [](std::vector<member>& m, auto&) { replace_member(m, "kage.jpg", truncated(find_member(m, "kage.jpg"))); },
         .module = [](bytes& x) { x = truncated(x); }});
    EXPECT_EXIT(run_show_in(dir_.path(), {}), ExitedWithCode(0),
                "Corrupt JPEG data: premature end of data segment\n(.|\n)*after exit: display=restored music=played sound=freed");
    EXPECT_EQ(folder_listing(dir_.path()), before);
}

TEST_F(BadInput, DisplayProblems)
{
    prepare({});
    // Only modes smaller than the frame: nothing to show it in.
    child_setup small;
    small.modes = {{320, 200, xrgb32_layout}, {400, 300, rgb565_layout}};
    EXPECT_EXIT(run_show_in(dir_.path(), small), ExitedWithCode(255),
                "after exit: display=never music=silent sound=never\n(.|\n)*Error! no suitable video modes available\\.");

    // No display at all: the window cannot be made, which ends at once with
    // exit code 1, before anything is opened and without a message.
    child_setup none;
    none.window = platform::window_backend::sdl;
    none.use_headless_display = false;
    EXPECT_EXIT(
        {
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
            run_show_in(dir_.path(), none);
        },
        ExitedWithCode(1), "");
}

TEST_F(BadInput, NoSoundDeviceGoesOnSilently)
{
    const std::set<std::string> before = prepare({});
    child_setup setup;
    setup.sound = platform::sound_output::device;
    setup.turns = 25;
    EXPECT_EXIT(
        {
            ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            run_show_in(dir_.path(), setup);
        },
        ExitedWithCode(0), "after exit: display=restored music=played sound=freed");
    EXPECT_EQ(folder_listing(dir_.path()), before);
}

TEST_F(BadInput, ReadOnlyFolderLosesTheScreenshotOnly)
{
    const std::set<std::string> before = prepare({});
    const fs::perms readable = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(dir_.path(), readable);
    child_setup setup;
    setup.screenshot_at = 2;
    setup.drop_root = true;
    EXPECT_EXIT(run_show_in(dir_.path(), setup), ExitedWithCode(0),
                "screenshot SCR00001\\.TGA not saved: Permission denied\n(.|\n)*"
                "after exit: display=restored music=played sound=freed");
    fs::permissions(dir_.path(), readable | fs::perms::owner_write);
    EXPECT_EQ(folder_listing(dir_.path()), before);

    // The same show in a folder it may write to does write it: the key
    // reached the shell.
    fs::permissions(dir_.path(), fs::perms::all);
    EXPECT_EXIT(run_show_in(dir_.path(), setup), ExitedWithCode(0), "music=played");
    std::set<std::string> with_shot = before;
    with_shot.insert("SCR00001.TGA");
    EXPECT_EQ(folder_listing(dir_.path()), with_shot);
}

}  // namespace
}  // namespace tarlo
