// The archive reader on arbitrary files: open, then read every member in
// pieces of several sizes and seek around in it. Then tarlo-pack's extract
// unpacks it into a scratch folder that holds a planted link to a file
// outside and a copy of the archive itself: whatever the names, nothing
// outside the folder, and not the archive, may change.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz_archive.h"
#include "pack_commands.h"
#include "resources/library.h"
#include "core/fatal.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string contents(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Everything under root except the extraction folder: names, kinds, bytes and link targets.
std::map<std::string, std::string> outside_state(const fs::path& root)
{
    std::map<std::string, std::string> state;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path rel = fs::relative(it->path(), root);
        // The first path component decides, so out is skipped and, being a real directory, not
        // descended into, while its sibling outside is still recorded.
        if (*rel.begin() == "out") {
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        // Links are tested first because is_regular_file follows them: a link would otherwise be
        // recorded by its target's bytes, hiding a change of target.
        if (it->is_symlink())
            state[rel.string()] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            state[rel.string()] = "file " + contents(it->path());
        else
            state[rel.string()] = "other";
    }
    return state;
}

struct scratch_tree {
    fs::path root = fs::temp_directory_path() / ("tarlo-fuzz-extract-" + std::to_string(::getpid()));
    std::FILE* quiet = std::fopen("/dev/null", "w");
    ~scratch_tree()
    {
        // The error_code form reports failure without throwing, which would end the process from a
        // destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

void extract_into_planted_folder(const std::uint8_t* data, std::size_t size)
{
    static scratch_tree tree;
    const fs::path& root = tree.root;
    std::error_code ignored;
    // The tree is rebuilt for each input, so nothing an earlier extraction left can affect this
    // one.
    fs::remove_all(root, ignored);
    fs::create_directories(root / "outside");
    fs::create_directories(root / "out");
    std::ofstream(root / "outside" / "B.PNG") << "outside";
    // Link targets resolve from out: B.PNG reaches an existing file, NEW.PNG a name not there yet,
    // and up the root itself. A write through them shows as changed bytes or a new entry.
    fs::create_symlink("../outside/B.PNG", root / "out" / "B.PNG");
    fs::create_symlink("../outside/NEW.PNG", root / "out" / "NEW.PNG");
    fs::create_symlink("..", root / "out" / "up");
    const std::string archive_bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(root / "out" / "lib.dat", std::ios::binary) << archive_bytes;
    const auto before = outside_state(root);

    tarlo::pack::set_message_stream(tree.quiet);
    // The first byte also stays part of the archive: 0x51 forces, 0x50 does not, nor does an empty
    // input.
    const bool force = size > 0 && (data[0] & 1);
    try {
        tarlo::pack::extract((root / "out" / "lib.dat").c_str(), (root / "out").c_str(), {}, force);
    } catch (const tarlo::fatal_error&) {
    }
    // Reached after a fatal error too, so a partly finished extraction is checked as well.
    if (outside_state(root) != before) {
        std::fprintf(stderr, "extract changed something outside its folder\n");
        std::abort();
    }
    // The archive lies in out, which outside_state skips, so it needs its own comparison.
    if (contents(root / "out" / "lib.dat") != archive_bytes) {
        std::fprintf(stderr, "extract changed the archive it was reading\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tarlo;
    fuzzing::prepare();
    const std::string path = fuzzing::write_scratch(data, size);
    try {
        libsystem lib(path.c_str());
        std::vector<std::uint8_t> buffer(4096);
        for (std::size_t i = 0; i < lib.entries().size(); ++i) {
            file_handle* f = lib.open(lib.entries()[i].name, "rb");
            // Element sizes cycle from 1 to 5 over the entries, and the count rounds down to fit
            // the buffer: size 3 asks for 1365 elements, 4095 bytes.
            const std::size_t element = 1 + i % 5;
            while (lib.read(buffer.data(), element, buffer.size() / element, f) > 0) {
            }
            lib.seek(f, -3, 2);
            lib.getc(f);
            lib.seek(f, 1, 1);
            lib.getc(f);
            lib.close(f);
            file_handle* g = lib.open_entry(i);
            lib.size(g);
            lib.close(g);
        }
    } catch (const fatal_error&) {
        // Extraction runs only on archives whose entries were all read without a fatal error.
        return 0;
    }
    extract_into_planted_folder(data, size);
    return 0;
}
