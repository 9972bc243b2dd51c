/*
 * Checks that frames are written as 24-bit TGA files under the first free numbered name, and that
 * a failed save leaves nothing behind. Tests that touch the disk work in a temp_folder of their
 * own, let the code write there, then compare the bytes or file names they find. The two failure
 * tests change state of the whole process, the effective user and the file size limit, and put it
 * back before judging the result, so that later tests are not affected.
 */
#include "display/screenshot.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/fatal_trap.h"

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// A fresh empty folder per test, removed afterwards; its path ends in '/'.
struct temp_folder {
    fs::path path;
    temp_folder()
    {
        char name[] = "/tmp/tarlo_shot_XXXXXX";
        path = ::mkdtemp(name);
    }
    ~temp_folder()
    {
        // Entries cannot be deleted from a folder without write permission, and a test may have
        // left it at 0555, so the owner's rights come back first. Errors go to ec because a throw
        // from a destructor would end the program.
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    std::string dir() const { return path.string() + "/"; }
    void touch(const std::string& name) const { std::ofstream(path / name) << "x"; }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(path))
            out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order, so sorting is what makes the list comparable.
        std::sort(out.begin(), out.end());
        return out;
    }
};

std::vector<std::uint8_t> read_file(const fs::path& p)
{
    // A file that cannot be opened gives an empty vector, which the callers' size checks then
    // report.
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(write_tga, layout_of_a_frame)
{
    temp_folder t;
    image32 frame(512, 256);
    frame.clear(0xFF000000);
    frame.putpixel(0, 0, 0x80112233);      // top left, half transparent
    frame.putpixel(511, 0, 0x00445566);    // top right
    frame.putpixel(0, 255, 0x00778899);    // bottom left
    frame.putpixel(3, 254, 0x00ABCDEF);
    ASSERT_TRUE(write_tga(frame, t.dir() + "shot.tga"));
    const auto bytes = read_file(t.path / "shot.tga");
    // 18 header bytes plus 512 * 256 * 3 = 393216 bytes of pixels.
    ASSERT_EQ(bytes.size(), 393234u);
    const std::vector<std::uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0x00, 0x01, 24, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 18), header);
    struct probe {
        std::size_t offset;
        std::uint8_t b, g, r;
    };
    // A row takes 512 * 3 = 1536 bytes and rows run from bottom to top, so image row y starts at
    // 18 + (255 - y) * 1536. Pixel (3, 254) is thus at 18 + 1536 + 9.
    const probe probes[] = {
        {18 + 255 * 1536, 0x33, 0x22, 0x11},            // top left: first pixel of the last row
        {18 + 255 * 1536 + 511 * 3, 0x66, 0x55, 0x44},  // top right
        {18, 0x99, 0x88, 0x77},                         // bottom left comes first
        {18 + 1536 + 9, 0xEF, 0xCD, 0xAB},
        {18 + 3, 0, 0, 0},                              // transparency dropped
    };
    for (const probe& p : probes) {
        EXPECT_EQ(bytes[p.offset], p.b) << "offset " << p.offset;
        EXPECT_EQ(bytes[p.offset + 1], p.g) << "offset " << p.offset;
        EXPECT_EQ(bytes[p.offset + 2], p.r) << "offset " << p.offset;
    }
}

TEST(save_screenshot, takes_the_first_free_name)
{
    struct case_t {
        std::vector<std::string> present;
        std::string chosen;
    };
    const case_t cases[] = {
        {{}, "SCR00001.TGA"},
        {{"SCR00001.TGA", "SCR00003.TGA"}, "SCR00002.TGA"},
        {{"SCR00001.TGA", "SCR00002.TGA", "scr00003.tga"}, "SCR00003.TGA"},  // names are exact
        {{"SCR00002.TGA"}, "SCR00001.TGA"},
    };
    for (const case_t& c : cases) {
        temp_folder t;
        for (const auto& n : c.present)
            t.touch(n);
        // The lookup must not create the file: save_screenshot would then move on to the next
        // number and the size check below would fail.
        EXPECT_EQ(find_screenshot_name(t.dir()), t.dir() + c.chosen);
        image32 frame(8, 4);
        frame.clear(0x010203);
        ASSERT_TRUE(save_screenshot(frame, t.dir()));
        EXPECT_EQ(read_file(t.path / c.chosen).size(), 18u + 8 * 4 * 3) << c.chosen;
    }
}

TEST(save_screenshot, all_names_taken_is_fatal)
{
    // The predicate says whether a name is taken, so the whole series can be used up without
    // creating files.
    EXPECT_EQ(testing::catch_fatal([] { find_screenshot_name("", [](const std::string&) { return true; }); }),
              std::string("You must be a fan!"));
    // The last name of the series is still used.
    const auto last = find_screenshot_name("", [](const std::string& p) { return p != "SCR99999.TGA"; });
    EXPECT_EQ(last, "SCR99999.TGA");
}

TEST(save_screenshot, nothing_written_in_a_read_only_folder)
{
    temp_folder t;
    t.touch("SCR00001.TGA");
    ASSERT_EQ(::chmod(t.path.c_str(), 0555), 0);
    // Root writes anywhere: look at it as an ordinary user for this test.
    const bool root = ::geteuid() == 0;
    // Only the effective user changes. The real one stays root, which lets seteuid(0) succeed
    // below.
    if (root && ::seteuid(65534) != 0)
        GTEST_SKIP() << "running as root without the right to act as another user";
    image32 frame(16, 16);
    frame.clear(0);
    const bool saved = save_screenshot(frame, t.dir());
    if (root) {
        ASSERT_EQ(::seteuid(0), 0);
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(t.names(), std::vector<std::string>{"SCR00001.TGA"});
}

TEST(save_screenshot, a_write_cut_short_leaves_no_file)
{
    temp_folder t;
    // By default this signal ends the process when a write passes the limit; ignored, the write
    // just fails.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again.
    rlimit small = limit;
    small.rlim_cur = 50000;  // the file may grow to 50000 bytes, the frame needs 393234
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    image32 frame(512, 256);
    frame.clear(0x00FFFFFF);
    const bool saved = save_screenshot(frame, t.dir());
    ::setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(t.names().empty());
}

}  // namespace
}  // namespace tarlo
