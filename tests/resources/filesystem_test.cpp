#include "resources/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::bytes;

std::vector<std::string> listed(const filesystem& fs)
{
    return std::vector<std::string>(fs.used_names->begin(), fs.used_names->end());
}

TEST(NameCompare, FoldsOnlyAsciiLetters)
{
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"logo.png", "LOGO.PNG", true},
        {"Logo.Png", "lOGO.pNG", true},
        {"logo.png", "logo.pn", false},
        {"logo", "logo.png", false},
        {"a[b", "a{b", false},   // 0x5B vs 0x7B: not letters, no folding
        {"a@", "a`", false},     // just outside 'A'..'Z'
        {"\xC4.png", "\xE4.png", false},  // high bytes compare unchanged
        {"dir/X.3DS", "dir/x.3ds", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names_equal(c.a, c.b), c.equal) << c.a << " vs " << c.b;
        EXPECT_EQ(names_equal(c.b, c.a), c.equal) << c.b << " vs " << c.a;
    }
}

TEST(UsedNames, KeepsFirstSpellingInOrderOfFirstOpening)
{
    testing::scratch_dir dir;
    const std::string a = dir.write("Alpha.txt", {1});
    const std::string b = dir.write("beta.txt", {2});
    // Disk names are case-sensitive here, so each spelling is a file of its own.
    dir.write("ALPHA.TXT", {3});
    dir.write("alpha.txt", {4});
    dossystem fs;
    for (const std::string& name : {a, b, dir.file("ALPHA.TXT"), dir.file("alpha.txt"), b})
        fs.close(fs.open(name.c_str(), "rb"));
    EXPECT_EQ(listed(fs), (std::vector<std::string>{a, b}));
    EXPECT_EQ(fs.used_names->count(), 2);
}

TEST(UsedNames, ExistsNeverRecords)
{
    testing::scratch_dir dir;
    const std::string present = dir.write("here.bin", {1, 2});
    dossystem fs;
    EXPECT_TRUE(fs.exists(present.c_str()));
    EXPECT_FALSE(fs.exists(dir.file("absent.bin").c_str()));
    EXPECT_EQ(fs.used_names->count(), 0);
}

TEST(DiskFiles, ReadSeekTellSizeAndGetc)
{
    testing::scratch_dir dir;
    // Ends in 0xFF so that the end-of-file result cannot be mistaken for a byte.
    const std::string path = dir.write("data.bin", {10, 11, 12, 13, 14, 15, 0xFF});
    dossystem fs;
    file_handle* f = fs.open(path.c_str(), "rb");

    std::uint8_t pair[4];
    EXPECT_EQ(fs.read(pair, 2, 2, f), 2u);
    EXPECT_EQ(pair[3], 13);
    EXPECT_EQ(fs.tell(f), 4);
    EXPECT_EQ(fs.size(f), 7);
    EXPECT_EQ(fs.tell(f), 4);  // size leaves the position alone
    EXPECT_EQ(fs.read(pair, 2, 2, f), 1u);  // three bytes left: one whole pair
    EXPECT_EQ(fs.seek(f, -1, 2), 0);
    EXPECT_EQ(fs.getc(f), 255);
    EXPECT_EQ(fs.getc(f), -1);
    EXPECT_EQ(fs.seek(f, 1, 0), 0);
    EXPECT_EQ(fs.seek(f, 2, 1), 0);
    EXPECT_EQ(fs.getc(f), 13);
    EXPECT_EQ(fs.close(f), 0);
}

TEST(DiskFiles, OnlyRegularFilesWithinTheSizeRangeHaveASize)
{
    testing::scratch_dir dir;
    std::filesystem::create_directory(dir.file("folder"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    dir.write("huge", {});
    std::filesystem::resize_file(dir.file("huge"), (std::uintmax_t(1) << 32) + 10);  // sparse
    dir.write("largest", {});
    std::filesystem::resize_file(dir.file("largest"), 2147483647u);
    namespace fsys = std::filesystem;
    const struct {
        const char* name;
        std::int32_t size;
        bool made;  // the platform made the fixture as meant (a browser build's file layer may not)
    } cases[] = {{"folder", -1, fsys::is_directory(dir.file("folder"))},
                 {"fifo", -1, fsys::is_fifo(dir.file("fifo"))},
                 {"huge", -1, fsys::file_size(dir.file("huge")) == (std::uintmax_t(1) << 32) + 10},
                 {"largest", 2147483647, fsys::file_size(dir.file("largest")) == 2147483647u}};
    dossystem fs;
    for (const auto& c : cases) {
        if (!c.made) {
            std::printf("skipped %s: this platform cannot make it\n", c.name);
            continue;
        }
        // A FIFO with no writer opens at once instead of waiting.
        file_handle* f = fs.open(dir.file(c.name).c_str(), "rb");
        EXPECT_EQ(fs.size(f), c.size) << c.name;
        fs.close(f);
    }
}

TEST(DiskFiles, MissingFileIsFatalWithTheNameAsGiven)
{
    testing::scratch_dir dir;
    dossystem fs;
    const std::string name = dir.file("nothing.png");
    EXPECT_EQ(testing::catch_fatal([&] { fs.open(name.c_str(), "rb"); }), "Unable to open file " + name);
    // The name was recorded before the file was looked for.
    EXPECT_EQ(listed(fs), (std::vector<std::string>{name}));
}

TEST(CurrentFilesystem, StartsOnDiskAndMovesToTheLibrary)
{
    EXPECT_EQ(current_filesystem, &disk_filesystem);
    testing::scratch_dir dir;
    const std::string archive = dir.write("show.dat", testing::build_archive({{"one.txt", {'x'}}}));
    use_library(archive.c_str());
    ASSERT_NE(current_filesystem, &disk_filesystem);
    EXPECT_TRUE(current_filesystem->exists("ONE.TXT"));
    EXPECT_FALSE(current_filesystem->exists(archive.c_str()));
    // A second archive replaces the first.
    const std::string other = dir.write("other.dat", testing::build_archive({{"two.txt", {'y'}}}));
    use_library(other.c_str());
    EXPECT_TRUE(current_filesystem->exists("two.txt"));
    EXPECT_FALSE(current_filesystem->exists("one.txt"));
    current_filesystem = &disk_filesystem;
}

}  // namespace
}  // namespace tarlo
