/*
 * Drives the tarlo-pack program through the shell inside scratch folders and judges it by exit
 * status, by its two captured streams and by the files it leaves behind. The fixture's
 * build_archive supplies the archives that are listed and extracted, and also the bytes that
 * create must reproduce, so an error shared by the tool's writer and reader would still show. A
 * run has finished by the time pack() returns, so the checks after it see the final state of the
 * folder. Most refusals are tested from both sides: the run must report failure, and files that
 * were there before must be unchanged.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixture.h"

namespace tarlo {
namespace {

using testing::bytes;

// Outcome of one run: status is the exit code, or -1 if the shell did not exit normally, and out
// and err hold the captured streams.
struct run_result {
    int status;
    std::string out, err;
};

// Runs tarlo-pack with args (already quoted for the shell) inside dir.
run_result pack(const testing::scratch_dir& dir, const std::string& args)
{
    // A tool that blocks is a failure, not a hung suite.
    const std::string command = "cd '" + dir.path().string() + "' && timeout 60 '" TARLO_PACK "' " + args +
                                " > pack.out 2> pack.err";
    // The redirections leave pack.out and pack.err in dir, so a test that counts folder entries
    // has to include them. When timeout has to stop the tool, the status is 124.
    const int raw = std::system(command.c_str());
    // std::system gives a wait status rather than an exit code, so it has to be unpacked. Exit
    // codes run from 0 to 255, so -1 cannot be mistaken for one.
    run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", ""};
    const bytes out = testing::read_file(dir.file("pack.out"));
    const bytes err = testing::read_file(dir.file("pack.err"));
    // Copied by range, so a zero byte in the output does not cut the text short.
    r.out.assign(out.begin(), out.end());
    r.err.assign(err.begin(), err.end());
    return r;
}

// Repeatable filler: the same n and seed give the same bytes, so the expected data can be made
// again instead of stored. Seed 1 starts 17, 148, 23 (279 cut to a byte). The i >> 3 term keeps
// the sequence from repeating every 256 bytes, so misplaced blocks are noticed.
bytes pattern(std::size_t n, unsigned seed)
{
    bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = std::uint8_t((i * 131 + seed * 17) ^ (i >> 3));
    return b;
}

// Takes one set of members through create, list and extract. The set includes an empty member and
// a name of twelve characters, one fewer than the name that create refuses in the next test.
TEST(PackTool, CreateListExtractRoundTrip)
{
    testing::scratch_dir dir;
    const std::vector<testing::archive_member> files = {
        {"title.png", pattern(3000, 1)}, {"EMPTY.JPG", {}}, {"twelve_chars", pattern(17, 2)}};
    for (const auto& f : files)
        dir.write(f.name, f.data);
    run_result r = pack(dir, "create show.dat --text 'packed for a test' title.png EMPTY.JPG twelve_chars");
    ASSERT_EQ(r.status, 0) << r.err;
    // Members must be stored in the order of the command line, since the whole archive is compared
    // byte for byte.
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

// The bad name follows the good ok.png, so a tool that wrote members as it went would leave an
// out.dat behind. The cases can share one folder because none of them may create that file.
TEST(PackTool, CreateRefusesNamesThatDoNotFitAndWritesNothing)
{
    testing::scratch_dir dir;
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("ok.png", {1});
    dir.write("sub/in.png", {2});
    dir.write("thirteen.char", {3});
    dir.write("sub\\in.png", {4});  // a backslash is an ordinary byte here
    // Apart from missing.png these files all exist, so it is the name that gets refused. The last
    // one carries its own quotes: without them the shell would drop the backslash and pass
    // subin.png, turning it into a second missing file.
    for (const char* bad : {"sub/in.png", "./ok.png", "thirteen.char", "missing.png", "'sub\\in.png'"}) {
        const run_result r = pack(dir, std::string("create out.dat ok.png ") + bad);
        EXPECT_NE(r.status, 0) << bad;
        EXPECT_NE(r.err, "") << bad;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.dat"))) << bad;
    }
}

// Members are looked up without regard to case, so two names that differ only in case could not
// both be reached. The same name given twice is no conflict and is stored once. The file system
// must tell case apart for both inputs to exist.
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

// The output is also the last input. Opening it for writing first would empty it before it was
// read, so its bytes are checked as well as the status.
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
    // stored is the raw name in the archive and shown is how the message must print it: a
    // backslash is doubled, and a control byte becomes a backslash, an x and two uppercase hex
    // digits, so a newline shows as \x0A in the text.
    struct bad_name {
        std::string stored, shown;
    };
    const std::vector<bad_name> cases = {
        {"../evil.png", "../evil.png"}, {"..", ".."},          {".", "."},
        {"", ""},                       {"a\\b.png", "a\\\\b.png"}, {"/tmp/x.png", "/tmp/x.png"},
        {"sub/x.png", "sub/x.png"},     {"C:evil.png", "C:evil.png"}, {"a\nb.png", "a\\x0Ab.png"},
        {"\x1b[2Jx.png", "\\x1B[2Jx.png"}, {"del\x7f.png", "del\\x7F.png"},
    };
    for (const bad_name& c : cases) {
        testing::scratch_dir dir;
        // The harmless member comes first, yet it must not appear either: one bad name refuses the
        // archive before anything is written.
        dir.write("evil.dat", testing::build_archive({{"fine.png", {1}}, {c.stored, {6, 6, 6}}}));
        const run_result r = pack(dir, "extract evil.dat out");
        EXPECT_NE(r.status, 0) << c.shown;
        // The message names the member, escaped so that the terminal shows it as it is.
        EXPECT_NE(r.err.find("'" + c.shown + "'"), std::string::npos) << c.shown << ": " << r.err;
        // From out, the name ../evil.png leads to the scratch folder itself, so that is where an
        // escaped file would turn up.
        EXPECT_FALSE(std::filesystem::exists(dir.file("evil.png"))) << c.shown;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out/fine.png"))) << c.shown;
        EXPECT_FALSE(std::filesystem::exists("/tmp/x.png")) << c.shown;
    }
}

using file_list = std::vector<std::pair<std::string, bytes>>;

// Every file under root (links not followed) with its bytes, or its link target.
file_list snapshot(const std::filesystem::path& root)
{
    file_list files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = std::filesystem::relative(e.path(), root).string();
        // The link test has to come first, because is_regular_file follows links and would record
        // a link to a file as a plain file with the target's bytes.
        if (e.is_symlink())
            files.emplace_back(name + " -> " + std::filesystem::read_symlink(e.path()).string(), bytes{});
        else if (e.is_regular_file())
            files.emplace_back(name, testing::read_file(e.path().string()));
        else
            files.emplace_back(name + "/", bytes{});
    }
    // Directory iteration has no fixed order; sorting lets two snapshots be compared with ==.
    std::sort(files.begin(), files.end());
    return files;
}

// Opening out/B.PNG or out/C.PNG for writing would follow the link and change or create a file in
// outside. Without --force both links stay and the run fails, though a.png is still written; with
// it the links give way to real files.
TEST(PackTool, ExtractNeverWritesThroughAPlantedLink)
{
    for (const bool force : {false, true}) {
        testing::scratch_dir dir;
        std::filesystem::create_directories(dir.file("outside"));
        std::filesystem::create_directories(dir.file("out"));
        dir.write("outside/B.PNG", {'m', 'i', 'n', 'e'});
        // A relative link target is resolved from the folder that holds the link, so this leads
        // from out to its sibling outside.
        std::filesystem::create_symlink("../outside/B.PNG", dir.file("out/B.PNG"));
        std::filesystem::create_symlink("../outside/new.png", dir.file("out/C.PNG"));  // dangling
        dir.write("a.dat", testing::build_archive({{"a.png", {1}}, {"B.PNG", {6, 6}}, {"C.PNG", {7}}}));
        const run_result r = pack(dir, force ? "extract --force a.dat out" : "extract a.dat out");

        EXPECT_EQ(testing::read_file(dir.file("outside/B.PNG")), (bytes{'m', 'i', 'n', 'e'})) << force;
        EXPECT_FALSE(std::filesystem::exists(dir.file("outside/new.png"))) << force;
        EXPECT_EQ(testing::read_file(dir.file("out/a.png")), (bytes{1})) << force;
        if (force) {
            EXPECT_EQ(r.status, 0) << r.err;
            // The links themselves were replaced by the members.
            EXPECT_FALSE(std::filesystem::is_symlink(dir.file("out/B.PNG")));
            EXPECT_EQ(testing::read_file(dir.file("out/B.PNG")), (bytes{6, 6}));
            EXPECT_EQ(testing::read_file(dir.file("out/C.PNG")), (bytes{7}));
        } else {
            EXPECT_NE(r.status, 0);
            EXPECT_TRUE(std::filesystem::is_symlink(dir.file("out/B.PNG")));
            EXPECT_NE(r.err.find("kept existing out/B.PNG"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("kept existing out/C.PNG"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("written: a.png"), std::string::npos) << r.err;
        }
    }
}

TEST(PackTool, ExtractKeepsExistingFilesUnlessForced)
{
    testing::scratch_dir dir;
    // The folder named sub.png plays no part until b.dat is extracted further down.
    std::filesystem::create_directories(dir.file("out/sub.png"));
    dir.write("out/a.png", {'o', 'l', 'd'});
    ::chmod(dir.file("out/a.png").c_str(), 0600);
    dir.write("a.dat", testing::build_archive({{"a.png", {1, 2}}, {"b.png", {3}}}));
    run_result r = pack(dir, "extract a.dat out");
    // One kept file makes the run fail, but the other member is still written and named, so the
    // user can tell what was done.
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(testing::read_file(dir.file("out/a.png")), (bytes{'o', 'l', 'd'}));
    EXPECT_EQ(testing::read_file(dir.file("out/b.png")), (bytes{3}));
    EXPECT_NE(r.err.find("written: b.png"), std::string::npos) << r.err;

    r = pack(dir, "extract --force a.dat out a.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(dir.file("out/a.png")), (bytes{1, 2}));

    // A member that cannot replace what is there (a folder) fails alone: the
    // folder stays, nothing half-written is left, the rest is written and named.
    dir.write("b.dat", testing::build_archive({{"sub.png", {9}}, {"c.png", {4}}}));
    // The folder is empty, so this is an empty list, and equality afterwards means nothing was put
    // inside it.
    const auto before = snapshot(dir.file("out/sub.png"));
    r = pack(dir, "extract --force b.dat out");
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/sub.png")));
    EXPECT_EQ(snapshot(dir.file("out/sub.png")), before);
    EXPECT_EQ(testing::read_file(dir.file("out/c.png")), (bytes{4}));
    EXPECT_NE(r.err.find("written: c.png"), std::string::npos) << r.err;
    // Leftover temporary files are recognised by a leading dot, which none of the expected names
    // has.
    for (const auto& e : std::filesystem::directory_iterator(dir.file("out")))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
}

TEST(PackTool, TheArchiveBeingReadIsNeverATarget)
{
    // A member named like the archive, small or large, extracted into the
    // archive's own folder, with and without --force, and through a hard link.
    for (const std::size_t size : {std::size_t(10), std::size_t(300000)}) {
        for (const char* args : {"extract lib.dat .", "extract --force lib.dat .", "extract --force LINK.DAT ."}) {
            testing::scratch_dir dir;
            const bytes archive =
                testing::build_archive({{"lib.dat", pattern(size, 3)}, {"LINK.DAT", {5}}, {"x.png", {4}}});
            dir.write("lib.dat", archive);
            // A hard link is a second name for the same file, so comparing paths would not reveal
            // that LINK.DAT is the archive.
            std::filesystem::create_hard_link(dir.file("lib.dat"), dir.file("LINK.DAT"));
            const run_result r = pack(dir, args);
            // The refused members make the run fail, while x.png, which touches nothing in use, is
            // still extracted.
            EXPECT_NE(r.status, 0) << args;
            EXPECT_NE(r.err.find("archive being read"), std::string::npos) << args << ": " << r.err;
            EXPECT_EQ(testing::read_file(dir.file("lib.dat")), archive) << args << " " << size;
            EXPECT_EQ(testing::read_file(dir.file("x.png")), (bytes{4})) << args;
        }
    }
}

// Entries are numbered from 1 and matched without regard to case, so entries 2 and 4 repeat entry
// 1, and entry 5 repeats entry 3. The later ones are reported but neither listed nor extracted.
TEST(PackTool, DuplicateNamesFollowTheFirstEntryWithOneWarningEach)
{
    testing::scratch_dir dir;
    dir.write("d.dat", testing::build_archive(
                           {{"a.png", {1}}, {"A.PNG", {2}}, {"b.png", {3, 3}}, {"a.png", {4}}, {"B.png", {5}}}));
    run_result r = pack(dir, "list d.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a.png 1\nb.png 2\n");
    for (const char* later : {"entry 2 'A.PNG'", "entry 4 'a.png'", "entry 5 'B.png'"}) {
        // The second search starts just past the first hit to prove there is no repeat. If the
        // first finds nothing, npos + 1 wraps to 0 and the second finds nothing either, so only
        // one check fails.
        const std::size_t at = r.err.find(later);
        EXPECT_NE(at, std::string::npos) << later << ": " << r.err;
        EXPECT_EQ(r.err.find(later, at + 1), std::string::npos) << later << ": " << r.err;
    }

    r = pack(dir, "extract d.dat all");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(dir.file("all")), (file_list{{"a.png", {1}}, {"b.png", {3, 3}}}));
    EXPECT_NE(r.err.find("entry 4 'a.png'"), std::string::npos) << r.err;

    // Both spellings lead to the same first entry, so a single file appears, under its stored
    // name.
    r = pack(dir, "extract d.dat one A.png A.PNG");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(snapshot(dir.file("one")), (file_list{{"a.png", {1}}}));
}

// Printed raw, the first name would break its listing line in two and the second would send the
// terminal an escape sequence. In the first expected line the 7 belongs to the name and the 1 is
// the size.
TEST(PackTool, ListShowsControlCharactersEscaped)
{
    testing::scratch_dir dir;
    dir.write("n.dat", testing::build_archive({{"a\nb.png 7", {1}}, {"\x1b]0;x\x07", {2, 2}}}));
    const run_result r = pack(dir, "list n.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "a\\x0Ab.png 7 1\n\\x1B]0;x\\x07 2\n");
}

TEST(PackTool, CreateRefusesInputsTheFormatCannotHoldAndKeepsTheOldArchive)
{
    // make receives the full path and puts there something that create must refuse. The lambdas
    // capture nothing, so they convert to plain function pointers.
    struct input {
        const char* name;
        void (*make)(const std::string& path);
    };
    // The size of big lies above 2^31 - 1 but below 2^32. That of wraps is 2^32 + 10, which would
    // pass for ten bytes if cut to 32 bits.
    const std::vector<input> cases = {
        {"sub", [](const std::string& p) { std::filesystem::create_directory(p); }},
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        // Sparse: refused from their size, never read.
        {"big", [](const std::string& p) { std::filesystem::resize_file(p, 2'500'000'000u); }},
        {"wraps", [](const std::string& p) { std::filesystem::resize_file(p, (std::uintmax_t(1) << 32) + 10); }},
    };
    for (const input& c : cases) {
        testing::scratch_dir dir;
        dir.write("a.txt", {'a'});
        dir.write(c.name, {});
        // mkfifo and create_directory need the name to be free, while resize_file needs a file to
        // work on, so only the first two cases lose the placeholder.
        if (std::string(c.name) != "big" && std::string(c.name) != "wraps")
            std::filesystem::remove(dir.file(c.name));
        c.make(dir.file(c.name));
        const bytes old = testing::build_archive({{"old.png", {8}}});
        dir.write("OUT.dat", old);
        const run_result r = pack(dir, std::string("create OUT.dat a.txt ") + c.name);
        // Exactly 1 is required: a tool that blocked on opening the fifo would come back with
        // timeout's 124, which is also nonzero.
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.err.find(c.name), std::string::npos) << c.name << ": " << r.err;
        EXPECT_EQ(testing::read_file(dir.file("OUT.dat")), old) << c.name;
        // The five are a.txt, the bad input, OUT.dat, pack.out and pack.err; a sixth would be an
        // unfinished archive left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 5) << c.name;
    }
}

TEST(PackTool, CreateRefusesOffsetsPastTheFormatsRange)
{
    // Each member fits, but the third would start at 2^32 - 2 and the
    // directory past 2^32.
    testing::scratch_dir dir;
    for (const char* name : {"m1", "m2", "m3"}) {
        dir.write(name, {});
        // This is 2^31 - 1 bytes. Extending a file writes no data, so the three take little disk
        // space where the file system supports holes.
        std::filesystem::resize_file(dir.file(name), 2147483647u);
    }
    const run_result r = pack(dir, "create OUT.dat m1 m2 m3");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("too large"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.file("OUT.dat")));
}

// The old content is much longer than the new archive, so any tail left from it would show in the
// comparison. The permissions of the old file must carry over to the new one.
TEST(PackTool, CreateReplacesAnExistingArchiveWhole)
{
    testing::scratch_dir dir;
    dir.write("OUT.dat", pattern(5000, 7));
    ::chmod(dir.file("OUT.dat").c_str(), 0640);
    dir.write("a.txt", {'a', 'b'});
    const run_result r = pack(dir, "create OUT.dat a.txt");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(testing::read_file(dir.file("OUT.dat")), testing::build_archive({{"a.txt", {'a', 'b'}}}));
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("OUT.dat").c_str(), &st), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Covers an absent archive, an unreadable one, an unknown member, missing arguments, an unknown
// command and an option without its value. Standard output must stay empty, so a script reading it
// never takes an error for a listing.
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
