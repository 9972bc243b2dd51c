/*
 * Exercises packed libraries from both sides: libsystem reading members out of an archive, and
 * write_library producing one. The fixture's build_archive supplies the archives the reading tests
 * open and also the exact bytes several writing tests expect, which holds reader and writer to one
 * layout. The writer packs the names its source filesystem has recorded, so the writing tests
 * first open and close each input, then call write_library. Fatal errors are trapped and compared
 * by message. Files live in a scratch folder belonging to the test's fixture object.
 */
#include "resources/library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "archive_fixture.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::archive_member;
using testing::bytes;

// Reads what is left of a member, one getc at a time.
bytes rest_of(filesystem& fs, file_handle* f)
{
    bytes out;
    // c is an int so that the end result of -1 stays distinct from a data byte of 0xFF. The loop
    // leaves the handle at the end of the member.
    for (int c; (c = fs.getc(f)) >= 0;)
        out.push_back(std::uint8_t(c));
    return out;
}

// GoogleTest builds a new fixture object for each test, so files from one test are not seen
// through another's dir.
class LibraryTest : public ::testing::Test {
protected:
    testing::scratch_dir dir;
    std::string archive(const std::vector<archive_member>& members, std::size_t prefix = 0)
    {
        // The file name is fixed, so a second call within one test replaces the first archive.
        // prefix is the number of bytes placed ahead of the library.
        return dir.write("lib.dat", testing::build_archive(members, "free text", prefix));
    }
};

TEST_F(LibraryTest, MembersReadBackUnscrambledByAnyLetterCase)
{
    // The zero byte and the 0xFF check that member data goes by its stored length and is not taken
    // for a string end or an end-of-file mark.
    const bytes logo = {0x89, 'P', 'N', 'G', 0x00, 0xA7, 0xFF};
    const bytes scene = {1, 2, 3};
    libsystem lib(archive({{"logo.png", logo}, {"Scene.3ds", scene}}).c_str());
    for (const char* name : {"logo.png", "LOGO.PNG", "Logo.Png"}) {
        file_handle* f = lib.open(name, "rb");
        EXPECT_EQ(lib.size(f), 7);
        bytes got(7);
        EXPECT_EQ(lib.read(got.data(), 1, 7, f), 7u) << name;
        EXPECT_EQ(got, logo) << name;
        EXPECT_EQ(lib.tell(f), 7);
        EXPECT_EQ(lib.close(f), 0);
    }
    // The name is recorded as the caller spelled it, scene.3DS, not as the archive stores it,
    // Scene.3ds.
    file_handle* f = lib.open("scene.3DS", "rb");
    EXPECT_EQ(rest_of(lib, f), scene);
    lib.close(f);
    // Only the first spelling of each name is recorded.
    EXPECT_EQ(std::vector<std::string>(lib.used_names->begin(), lib.used_names->end()),
              (std::vector<std::string>{"logo.png", "scene.3DS"}));
}

TEST_F(LibraryTest, InterleavedReadsOfTwoMembers)
{
    // Both members come from one archive, so each handle must keep its own position: reading or
    // seeking in b may not move a. The -1 from b must not end a either, which still has its last
    // byte to give.
    libsystem lib(archive({{"a", {1, 2, 3, 4}}, {"b", {9, 8, 7, 6}}}).c_str());
    file_handle* a = lib.open("a", "rb");
    file_handle* b = lib.open("b", "rb");
    EXPECT_EQ(lib.getc(a), 1);
    EXPECT_EQ(lib.getc(b), 9);
    EXPECT_EQ(lib.getc(a), 2);
    lib.seek(b, 3, 0);
    EXPECT_EQ(lib.getc(a), 3);
    EXPECT_EQ(lib.getc(b), 6);
    EXPECT_EQ(lib.getc(b), -1);
    EXPECT_EQ(lib.getc(a), 4);
    lib.close(a);
    lib.close(b);
}

TEST_F(LibraryTest, EmptyMember)
{
    // The member that follows holds a 5, which would turn up in the read or getc if the zero
    // length were not respected. Seeks have just one valid position here, 0.
    libsystem lib(archive({{"empty", {}}, {"after", {5}}}).c_str());
    file_handle* f = lib.open("empty", "rb");
    std::uint8_t buffer[4];
    EXPECT_EQ(lib.read(buffer, 1, 4, f), 0u);
    EXPECT_EQ(lib.getc(f), -1);
    for (int whence : {0, 1, 2}) {
        EXPECT_EQ(lib.seek(f, 17, whence), 0);
        EXPECT_EQ(lib.tell(f), 0) << whence;
    }
    lib.close(f);
}

TEST_F(LibraryTest, SeekClampsToTheMember)
{
    // pad moves m away from the start of the archive, so a position counted from the file instead
    // of from the member would be off by 2.
    libsystem lib(archive({{"pad", {0, 0}}, {"m", {10, 20, 30, 40, 50}}}).c_str());
    file_handle* f = lib.open("m", "rb");
    // Each case first seeks to start, then applies offset and whence. A target outside 0..5 is
    // pulled to the nearer end and still reports success. In the last case 3 + 2147483647 does not
    // fit in 32 signed bits, yet the result must be 5, not a negative sum clamped to 0.
    const struct {
        int start, offset, whence, position;
    } cases[] = {
        {0, -1, 2, 4},  // last byte
        {0, 5, 2, 5},   // clamped at the end
        {0, -9, 2, 0},  // clamped at the start
        {2, 1, 1, 3},
        {2, -7, 1, 0},
        {3, 99, 0, 5},
        {3, -1, 0, 0},
        {3, 2147483647, 1, 5},
    };
    for (const auto& c : cases) {
        lib.seek(f, c.start, 0);
        EXPECT_EQ(lib.seek(f, c.offset, c.whence), 0);
        EXPECT_EQ(lib.tell(f), c.position) << c.start << " " << c.offset << " " << c.whence;
    }
    lib.seek(f, -1, 2);
    EXPECT_EQ(lib.getc(f), 50);
    EXPECT_EQ(testing::catch_fatal([&] { lib.seek(f, 0, 3); }), "Illegal mode in fseek()");
    lib.close(f);
}

TEST_F(LibraryTest, ReadsWholeElementsOnly)
{
    // From position 2, 6 of the 8 bytes are left, which makes one 4-byte element. The position
    // moves by that element alone, to 6, so bytes 7 and 8 can still be read. The expected word
    // 0x06050403 assumes a little-endian machine.
    libsystem lib(archive({{"m", {1, 2, 3, 4, 5, 6, 7, 8}}, {"next", {0xEE, 0xEE}}}).c_str());
    file_handle* f = lib.open("m", "rb");
    lib.seek(f, 2, 0);
    std::uint32_t words[3] = {0, 0, 0};
    EXPECT_EQ(lib.read(words, 4, 3, f), 1u);  // 6 bytes left: one element
    EXPECT_EQ(words[0], 0x06050403u);
    EXPECT_EQ(words[1], 0u);  // nothing of the next member leaks in
    EXPECT_EQ(lib.tell(f), 6);
    EXPECT_EQ(rest_of(lib, f), (bytes{7, 8}));
    // A zero element size must give 0 elements; dividing the bytes left by it would be undefined.
    EXPECT_EQ(lib.read(words, 0, 3, f), 0u);
    lib.close(f);
}

TEST_F(LibraryTest, FirstOfTwoCaseTwinsWins)
{
    // Archive order decides, not the exact spelling: asking for twin.bin still yields the data of
    // Twin.bin.
    libsystem lib(archive({{"Twin.bin", {1}}, {"twin.bin", {2}}}).c_str());
    for (const char* name : {"twin.bin", "Twin.bin", "TWIN.BIN"}) {
        file_handle* f = lib.open(name, "rb");
        EXPECT_EQ(lib.getc(f), 1) << name;
        lib.close(f);
    }
}

TEST_F(LibraryTest, LookupComparesTheWholeName)
{
    // A folder in front is not stripped, and neither a shorter nor a longer name matches. exists
    // and open have to agree on each of these, and the error repeats the name as asked for.
    libsystem lib(archive({{"logo.png", {1}}}).c_str());
    for (const char* name : {"data/logo.png", "logo", "logo.png.png", "logo.pn"}) {
        EXPECT_FALSE(lib.exists(name)) << name;
        EXPECT_EQ(testing::catch_fatal([&] { lib.open(name, "rb"); }),
                  std::string("File not found in library: ") + name);
    }
    EXPECT_TRUE(lib.exists("LOGO.PNG"));
}

TEST_F(LibraryTest, EmptyLibraryOpensAndFindsNothing)
{
    // A count of zero is a valid library, not a damaged one; the failure comes later, on opening a
    // member.
    libsystem lib(archive({}).c_str());
    EXPECT_TRUE(lib.entries().empty());
    EXPECT_FALSE(lib.exists("a"));
    EXPECT_EQ(testing::catch_fatal([&] { lib.open("a.png", "rb"); }), "File not found in library: a.png");
}

TEST_F(LibraryTest, ArchiveAfterOtherContentReadsFromFileStartOffsets)
{
    libsystem lib(archive({{"x", {4, 5, 6}}}, 100).c_str());
    file_handle* f = lib.open("x", "rb");
    EXPECT_EQ(rest_of(lib, f), (bytes{4, 5, 6}));
    lib.close(f);
}

TEST_F(LibraryTest, MissingArchiveIsFatal)
{
    const std::string name = dir.file("none.dat");
    // The archive is opened in the constructor, so the error comes before any member is asked for.
    EXPECT_EQ(testing::catch_fatal([&] { libsystem lib(name.c_str()); }), "Library file " + name + " not found");
}

// Damage applied to a valid two-member archive (member data 3 + 2 bytes,
// directory at 5, free text "free text", 12-byte trailer).
struct damage_case {
    const char* what;
    // A plain function pointer suffices because the lambdas in the table capture nothing.
    void (*apply)(bytes&);
};

// A directory entry takes 21 bytes: a 13-byte name, the size at +13 and the offset at +17. The
// second entry therefore starts at 5 + 21 = 26, with its size at 39. The trailer holds the
// directory position at its start, the count at +4 and the magic in its last 4 bytes. Moving the
// directory to 21 bytes before the trailer leaves room for one entry where the count says two.
const damage_case damage_cases[] = {
    {"wrong magic", [](bytes& b) { b[b.size() - 1] = 'o'; }},
    {"shorter than a trailer", [](bytes& b) { b.assign({'O', 'Y', 'Z', 'O'}); }},
    {"empty file", [](bytes& b) { b.clear(); }},
    {"directory past the end", [](bytes& b) { testing::put_u32(b, b.size() - 12, 0x7FFFFFF0u); }},
    {"directory runs into the trailer", [](bytes& b) { testing::put_u32(b, b.size() - 12, std::uint32_t(b.size() - 12 - 21)); }},
    {"count too large for the file", [](bytes& b) { testing::put_u32(b, b.size() - 8, 1000000u); }},
    {"count negative", [](bytes& b) { testing::put_u32(b, b.size() - 8, 0x80000001u); }},
    {"count huge", [](bytes& b) { testing::put_u32(b, b.size() - 8, 0xFFFFFFFFu); }},
    {"member size past the end", [](bytes& b) { testing::put_u32(b, 5 + 21 + 13, 1000u); }},
    {"member offset past the end", [](bytes& b) { testing::put_u32(b, 5 + 17, 0xFFFFFFF0u); }},
    {"member size wraps with offset", [](bytes& b) { testing::put_u32(b, 5 + 13, 0xFFFFFFFFu); }},
    {"name without terminator", [](bytes& b) { std::memset(b.data() + 5 + 21, 'n', 13); }},
};

TEST_F(LibraryTest, DamagedArchivesAreRefused)
{
    // The undamaged archive must open first; otherwise the refusals below could have a cause other
    // than the damage.
    const bytes valid = testing::build_archive({{"one.png", {1, 2, 3}}, {"two.png", {4, 5}}}, "free text");
    {
        const std::string path = dir.write("valid.dat", valid);
        libsystem lib(path.c_str());
        ASSERT_EQ(lib.entries().size(), 2u);
    }
    for (const auto& c : damage_cases) {
        // Starts from a new copy each time, so that damage from one case does not carry over into
        // the next.
        bytes b = valid;
        c.apply(b);
        const std::string path = dir.write("bad.dat", b);
        EXPECT_EQ(testing::catch_fatal([&] { libsystem lib(path.c_str()); }),
                  "File " + path + " is not a valid Tolvarine Library File")
            << c.what;
    }
}

TEST_F(LibraryTest, TwelveCharacterNameIsValid)
{
    // Twelve characters and the terminator fill the 13-byte name field exactly.
    libsystem lib(archive({{"abcdefgh.png", {7}}}).c_str());
    EXPECT_TRUE(lib.exists("ABCDEFGH.PNG"));
}

// The writer runs in the scratch folder so that member names are plain names.
class WriteLibraryTest : public LibraryTest {
protected:
    // Taken while the fixture is constructed, before SetUp changes the folder. The current folder
    // belongs to the whole process, so TearDown has to put it back for later tests.
    std::filesystem::path previous = std::filesystem::current_path();
    void SetUp() override { std::filesystem::current_path(dir.path()); }
    void TearDown() override { std::filesystem::current_path(previous); }
};

TEST_F(WriteLibraryTest, WritesTheLayoutAndReadsBack)
{
    // The names are deliberately out of alphabetical order: members must be stored in the order of
    // first opening.
    const std::vector<archive_member> members = {
        {"b.png", {0x89, 'P', 'N', 'G', 0, 0xFF}}, {"empty.bin", {}}, {"a.3ds", {0x4D, 0x4D, 0xA7}}};
    dossystem source;
    for (const auto& m : members) {
        dir.write(m.name, m.data);
        source.close(source.open(m.name.c_str(), "rb"));
    }
    // A separate file with other content on a case-sensitive disk. The archive must hold the data
    // of b.png, the spelling recorded first.
    dir.write("B.PNG", {0});
    source.close(source.open("B.PNG", "rb"));  // a case twin: no second entry
    write_library(source, "out.dat", "made by a test", false);
    EXPECT_EQ(testing::read_file(dir.file("out.dat")), testing::build_archive(members, "made by a test"));

    libsystem lib("out.dat");
    for (const auto& m : members) {
        file_handle* f = lib.open(m.name.c_str(), "rb");
        EXPECT_EQ(rest_of(lib, f), m.data) << m.name;
        lib.close(f);
    }
}

TEST_F(WriteLibraryTest, AppendKeepsEarlierContentAndOffsetsFromFileStart)
{
    dir.write("x.txt", {'x', 'y'});
    const bytes earlier(37, 0x42);
    dir.write("both.dat", earlier);
    dossystem source;
    source.close(source.open("x.txt", "rb"));
    write_library(source, "both.dat", "", true);
    const bytes all = testing::read_file(dir.file("both.dat"));
    ASSERT_TRUE(std::equal(earlier.begin(), earlier.end(), all.begin()));
    // The member's offset counts from the start of the file, so it is 37 here. The fixture's own
    // prefix bytes are then overwritten with the 0x42 of the earlier content, so that the whole
    // file can be compared.
    bytes expected = testing::build_archive({{"x.txt", {'x', 'y'}}}, "", 37);
    std::fill(expected.begin(), expected.begin() + 37, 0x42);
    EXPECT_EQ(all, expected);
    libsystem lib("both.dat");
    file_handle* f = lib.open("X.TXT", "rb");
    EXPECT_EQ(rest_of(lib, f), (bytes{'x', 'y'}));
    lib.close(f);
}

TEST_F(WriteLibraryTest, RefusesLongNamesBeforeWriting)
{
    // thirteen.char is one character over the limit. The check comes before the output is created,
    // so no out.dat may appear.
    dir.write("thirteen.char", {1});
    dossystem source;
    source.close(source.open("thirteen.char", "rb"));
    EXPECT_EQ(testing::catch_fatal([&] { write_library(source, "out.dat", "", false); }),
              "File name thirteen.char is longer than 12 characters");
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.dat")));
}

TEST_F(WriteLibraryTest, OutputThatCannotBeOpenedIsFatal)
{
    // Nothing has been recorded, so opening the output is the step that fails; the message tells
    // creating from appending.
    dossystem source;
    EXPECT_EQ(testing::catch_fatal([&] { write_library(source, "no/such/dir/out.dat", "", false); }),
              "Unable to create file no/such/dir/out.dat");
    EXPECT_EQ(testing::catch_fatal([&] { write_library(source, "no/such/dir/out.dat", "", true); }),
              "Unable to append to file no/such/dir/out.dat");
}

TEST_F(WriteLibraryTest, RefusesInputsWithoutAStorableSizeBeforeWriting)
{
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("huge", {});
    // Cut to 32 bits this size would read as 10, a believable length, so the writer must not
    // accept a truncated value.
    std::filesystem::resize_file(dir.file("huge"), (std::uintmax_t(1) << 32) + 10);  // sparse
    dir.write("a.txt", {'a'});
    const bytes old = testing::build_archive({{"old.png", {8}}});
    for (const char* bad : {"sub", "huge"}) {
        if (std::string_view(bad) == "huge" &&
            std::filesystem::file_size(dir.file("huge")) != (std::uintmax_t(1) << 32) + 10) {
            std::printf("skipped huge: this platform cannot make a file past 4 GiB\n");
            continue;
        }
        dir.write("out.dat", old);
        dossystem source;
        source.close(source.open("a.txt", "rb"));
        // The bad input comes second, after a good one, so the list has to be checked before the
        // old archive is touched.
        source.close(source.open(bad, "rb"));
        EXPECT_EQ(testing::catch_fatal([&] { write_library(source, "out.dat", "", false); }),
                  std::string("File ") + bad + " is not a regular file of at most 2147483647 bytes");
        EXPECT_EQ(testing::read_file(dir.file("out.dat")), old) << bad;
    }
}

// Serves a.txt whole and b.txt cut short, as a file that shrank or a failing disk would.
class failing_source : public dossystem {
public:
    std::size_t read(void* buffer, std::size_t size, std::size_t count, file_handle* handle) override
    {
        const std::size_t got = dossystem::read(buffer, size, count, handle);
        // Counts calls, not files: the second read must be the one for b.txt, so this relies on
        // the writer fetching a.txt with a single read. Reporting half of what was read makes it
        // look short.
        return ++reads_ == 2 ? got / 2 : got;
    }

private:
    int reads_ = 0;
};

TEST_F(WriteLibraryTest, AFailureHalfWayLeavesTheExistingArchiveAndNoTemporaryFile)
{
    dir.write("a.txt", bytes(100, 1));
    dir.write("b.txt", bytes(100, 2));
    const bytes old = testing::build_archive({{"old.png", {8}}});
    for (const bool append : {false, true}) {
        dir.write("out.dat", old);
        // Built anew for each mode so that reads_ starts at 0 again; otherwise the second round
        // would see no short read.
        failing_source fs;
        fs.close(fs.open("a.txt", "rb"));
        fs.close(fs.open("b.txt", "rb"));
        current_filesystem = &fs;
        EXPECT_EQ(testing::catch_fatal([&] { write_library(fs, "out.dat", "", append); }), "Error reading file b.txt");
        // fs is destroyed at the end of this round, so the global pointer must not be left on it.
        current_filesystem = &disk_filesystem;
        EXPECT_EQ(testing::read_file(dir.file("out.dat")), old) << append;
        std::vector<std::string> left;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            left.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order. Comparing the complete list catches a leftover
        // file whatever its name.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "b.txt", "out.dat"})) << append;
    }
}

TEST_F(WriteLibraryTest, AnOutputThatIsALinkIsWrittenWhereItPoints)
{
    dir.write("x.txt", {'x'});
    std::filesystem::create_directory(dir.file("real"));
    dir.write("real/show.dat", {1, 2, 3});
    // A relative link target is resolved from the folder holding the link. Putting a new file in
    // place of show.dat would turn the link into a regular file and leave real/show.dat at its old
    // three bytes.
    std::filesystem::create_symlink("real/show.dat", dir.file("show.dat"));
    dossystem source;
    source.close(source.open("x.txt", "rb"));
    write_library(source, "show.dat", "", false);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("show.dat")));
    EXPECT_EQ(testing::read_file(dir.file("real/show.dat")), testing::build_archive({{"x.txt", {'x'}}}));
}

TEST_F(WriteLibraryTest, EmptyListMakesAnEmptyLibrary)
{
    // With no names recorded the writer still produces a complete file, which the reader then
    // accepts as a library without entries.
    dossystem source;
    write_library(source, "empty.dat", "", false);
    EXPECT_EQ(testing::read_file(dir.file("empty.dat")), testing::build_archive({}));
    libsystem lib("empty.dat");
    EXPECT_TRUE(lib.entries().empty());
}

}  // namespace
}  // namespace tarlo
