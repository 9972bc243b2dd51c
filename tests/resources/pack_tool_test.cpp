#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "archive_fixture.h"

namespace tarlo {
namespace {

using testing::bytes;

struct run_result {
    int status;
    std::string out, err;
};

// Runs tarlo-pack with args (already quoted for the shell) inside dir.
run_result pack(const testing::scratch_dir& dir, const std::string& args)
{
    const std::string command = "cd '" + dir.path().string() + "' && '" TARLO_PACK "' " + args +
                                " > pack.out 2> pack.err";
    const int raw = std::system(command.c_str());
    run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
    const bytes out = testing::read_file(dir.file("pack.out"));
    const bytes err = testing::read_file(dir.file("pack.err"));
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

bytes pattern(std::size_t n, unsigned seed)
{
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t((i * 131 + seed * 17) ^ (i >> 3));
    return b;
}

TEST(PackTool, CreateListExtractRoundTrip)
{
    testing::scratch_dir dir;
    const std::vector<testing::archive_member> files = {
        {"title.png", pattern(3000, 1)}, {"EMPTY.JPG", {}}, {"twelve_chars", pattern(17, 2)}};
    for (const auto& f : files)
        dir.write(f.name, f.data);
    run_result r = pack(dir, "create show.dat --text 'packed for a test' title.png EMPTY.JPG twelve_chars");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(dir.file("show.dat")), testing::build_archive(files, "packed for a test"));

    r = pack(dir, "list show.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "title.png 3000\nEMPTY.JPG 0\ntwelve_chars 17\n");

    r = pack(dir, "extract show.dat all");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& f : files)
        EXPECT_EQ(testing::read_file(dir.file("all/" + f.name)), f.data) << f.name;

    // Named members are found by any letter case and written under their stored name.
    r = pack(dir, "extract show.dat some TITLE.PNG");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(dir.file("some/title.png")), files[0].data);
    EXPECT_FALSE(std::filesystem::exists(dir.file("some/twelve_chars")));
}

TEST(PackTool, CreateRefusesNamesThatDoNotFitAndWritesNothing)
{
    testing::scratch_dir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("ok.png", {1});
    dir.write("sub/in.png", {2});
    dir.write("thirteen.char", {3});
    dir.write("sub\\in.png", {4});  // a backslash is an ordinary byte here
    for (const char* bad : {"sub/in.png", "./ok.png", "thirteen.char", "missing.png", "'sub\\in.png'"}) {
        const run_result r = pack(dir, std::string("create out.dat ok.png ") + bad);
        EXPECT_NE(r.status, 0) << bad;
        EXPECT_NE(r.err, "") << bad;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.dat"))) << bad;
    }
}

TEST(PackTool, CreateRefusesCaseTwinsButTakesRepeatsOnce)
{
    testing::scratch_dir dir;
    dir.write("pic.png", {1});
    dir.write("PIC.png", {2});
    run_result r = pack(dir, "create out.dat pic.png PIC.png");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err, "");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.dat")));

    r = pack(dir, "create out.dat pic.png pic.png");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(pack(dir, "list out.dat").out, "pic.png 1\n");
}

TEST(PackTool, CreateRefusesToOverwriteAnInput)
{
    testing::scratch_dir dir;
    dir.write("a.png", {1, 2, 3});
    dir.write("b.png", {4});
    const run_result r = pack(dir, "create a.png b.png a.png");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(testing::read_file(dir.file("a.png")), (bytes{1, 2, 3}));
}

TEST(PackTool, ExtractRefusesMemberNamesThatLeaveTheFolder)
{
    testing::scratch_dir dir;
    for (const char* evil : {"../evil.png", "..", "a\\b.png", "/tmp/x.png"}) {
        dir.write("evil.dat", testing::build_archive({{"fine.png", {1}}, {evil, {6, 6, 6}}}));
        const run_result r = pack(dir, "extract evil.dat out");
        EXPECT_NE(r.status, 0) << evil;
        EXPECT_NE(r.err, "") << evil;
        EXPECT_FALSE(std::filesystem::exists(dir.file("evil.png"))) << evil;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/fine.png"))) << evil;
    }
}

TEST(PackTool, BadRequestsFailWithAMessage)
{
    testing::scratch_dir dir;
    dir.write("junk.dat", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    dir.write("good.dat", testing::build_archive({{"a.png", {1}}}));
    for (const char* args : {"list none.dat", "list junk.dat", "extract good.dat out b.png", "create", "frobnicate x",
                             "create out.dat --text"}) {
        const run_result r = pack(dir, args);
        EXPECT_NE(r.status, 0) << args;
        EXPECT_NE(r.err, "") << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

}  // namespace
}  // namespace tarlo
