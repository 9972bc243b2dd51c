// The generator's whole output: the archive holds exactly the staged members
// and two generations give the same bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

#include "datagen.h"
#include "resources/library.h"

namespace tarlo::datagen {
namespace {

// Runs the generator into a fresh temporary directory for each test and inspects the files it
// leaves there. One test opens the archive through libsystem and compares it, member by member,
// with the plain files in staging. The other generates into two sibling directories and compares
// the outputs. The fixture creates the root first and removes the whole tree afterwards.
std::vector<std::uint8_t> read_all(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class generation : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarlo_datagen_XXXXXX";
        // mkdtemp replaces the X characters in place, so the path can only be taken after this
        // call.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path root_;
};

TEST_F(generation, ArchiveHoldsExactlyTheStagedMembers)
{
    ASSERT_TRUE(generate_all(root_, TARLO_FONT_DIR));
    std::set<std::string> staged;
    for (const auto& e : std::filesystem::directory_iterator(root_ / "staging")) staged.insert(e.path().filename().string());
    ASSERT_FALSE(staged.empty());

    libsystem archive((root_ / "tarlo.dat").string().c_str());
    std::set<std::string> packed;
    for (const library_entry& e : archive.entries()) {
        std::string name(e.name);
        packed.insert(name);
        // Every member reads back as the staged bytes.
        std::vector<std::uint8_t> expected = read_all(root_ / "staging" / name);
        file_handle* h = archive.open(name.c_str(), "rb");
        std::vector<std::uint8_t> got(static_cast<std::size_t>(archive.size(h)));
        EXPECT_EQ(archive.read(got.data(), 1, got.size(), h), got.size());
        archive.close(h);
        EXPECT_EQ(got, expected) << name;
    }
    // The loop above visits packed members only, so a staged file missing from the archive shows
    // up here.
    EXPECT_EQ(packed, staged);
    EXPECT_TRUE(std::filesystem::exists(root_ / "7davora2.xm"));
}

TEST_F(generation, TwoGenerationsGiveIdenticalBytes)
{
    ASSERT_TRUE(generate_all(root_ / "a", TARLO_FONT_DIR));
    ASSERT_TRUE(generate_all(root_ / "b", TARLO_FONT_DIR));
    for (const char* name : {"tarlo.dat", "7davora2.xm"}) {
        std::vector<std::uint8_t> a = read_all(root_ / "a" / name), b = read_all(root_ / "b" / name);
        // read_all gives an empty vector for a file it cannot open, so two missing outputs would
        // otherwise compare equal.
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_EQ(a, b) << name;
    }
}

}  // namespace
}  // namespace tarlo::datagen
