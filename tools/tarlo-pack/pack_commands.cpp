/*
 * Creates, lists and extracts library archives for the command-line tool. Requests are checked
 * first and refused through fail, so create has not touched its output and extract has not made
 * its folder when a name is rejected. Listing and unnamed extraction share one pass that keeps the
 * first entry of a name and warns about the rest. Extraction then hands the chosen indexes to an
 * extractor, which writes one file at a time relative to an open folder descriptor. Member names
 * are escaped before they are printed, and the message stream is shared state for the whole
 * process.
 */
#include "pack_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/filesystem.h"
#include "resources/library.h"

namespace tarlo::pack {

namespace {

std::FILE* messages = stderr;

// Names come from the archive: nothing they hold may reach the terminal raw.
std::string shown(const char* name)
{
    // Doubling the backslash keeps the result unambiguous: the byte 0x1B prints as \x1B, while a
    // name that really holds those four characters prints as \\x1B.
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
        if (*p == '\\') {
            out += "\\\\";
        } else if (*p < 0x20 || *p >= 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", *p);
            out += hex;
        } else {
            out += char(*p);
        }
    }
    return out;
}

std::string shown(const std::string& name)
{
    return shown(name.c_str());
}

void warn(const std::string& message)
{
    std::fprintf(messages, "tarlo-pack: warning: %s\n", message.c_str());
}

bool has_separator(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Members are read from the working directory under their own names, so a
// file must be named plainly and fit an entry with its terminator.
int create(const char* output, const std::vector<std::string>& args)
{
    std::string text;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The word after --text is taken as it stands, even if it begins with a dash, and a later
        // --text replaces an earlier one.
        if (args[i] == "--text") {
            if (i + 1 == args.size())
                return exit_usage;
            text = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty())
        return exit_usage;
    for (const std::string& name : files) {
        if (name.empty() || has_separator(name))
            return fail("'" + shown(name) + "': members are plain file names in the working directory (no directory part)");
        if (name.size() > std::size_t(library_name_size - 1))
            return fail("'" + shown(name) + "': names may have at most 12 characters");
    }
    // Lookup ignores letter case, so such a pair would leave one unreachable.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (files[i] != files[j] && names_equal(files[i].c_str(), files[j].c_str()))
                return fail("'" + shown(files[j]) + "' and '" + shown(files[i]) + "' differ only in letter case");
    // Only regular files have a size the format can store; a FIFO would also
    // wait for a writer forever.
    struct stat out_st {};
    // stat follows links and same_file compares device and inode, so a member that is a symbolic
    // or hard link to the output is caught below. If the output does not exist yet there is
    // nothing to compare.
    const bool output_exists = ::stat(output, &out_st) == 0;
    for (const std::string& name : files) {
        struct stat st {};
        if (::stat(name.c_str(), &st) != 0)
            return fail("cannot read '" + shown(name) + "': " + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            return fail("'" + shown(name) + "' is not a regular file; only plain files can be members");
        if (st.st_size > INT32_MAX)
            return fail("'" + shown(name) + "' has " + std::to_string(st.st_size) +
                        " bytes; a member may have at most 2147483647");
        if (output_exists && same_file(st, out_st))
            return fail("'" + shown(name) + "' is the output file itself");
    }
    dossystem source;
    for (const std::string& name : files)
        source.close(source.open(name.c_str(), "rb"));
    current_filesystem = &disk_filesystem;
    write_library(source, output, text.c_str(), false);
    return 0;
}

namespace {

// The show reads the first entry of a name (letter case ignored); later ones
// are unreachable and are reported, once each.
std::vector<std::size_t> first_of_each_name(const libsystem& lib)
{
    const auto& entries = lib.entries();
    std::vector<std::size_t> firsts;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // j stops at the first earlier entry of the same name, or at i when there is none. With A,
        // B, a the third entry stops at j = 0, so it is dropped and reported as entry 3 repeating
        // entry 1.
        std::size_t j = 0;
        while (j < i && !names_equal(entries[j].name, entries[i].name))
            ++j;
        if (j == i)
            firsts.push_back(i);
        else
            warn("entry " + std::to_string(i + 1) + " '" + shown(entries[i].name) + "' repeats the name of entry " +
                 std::to_string(j + 1) + " '" + shown(entries[j].name) + "' and is ignored, as the show ignores it");
    }
    return firsts;
}

}  // namespace

int list(const char* archive)
{
    libsystem lib(archive);
    for (std::size_t i : first_of_each_name(lib)) {
        const library_entry& e = lib.entries()[i];
        std::printf("%s %u\n", shown(e.name).c_str(), e.size());
    }
    return 0;
}

namespace {

// Why a member name cannot become a file inside the folder, or null.
const char* name_problem(const char* name)
{
    const std::string n = name;
    if (n.empty() || n == "." || n == ".." || n.find('/') != std::string::npos)
        return "is not a plain file name";
    // POSIX allows both characters in a file name, but Windows reads them as path syntax, so they
    // are refused here.
    if (n.find('\\') != std::string::npos || n.find(':') != std::string::npos)
        return "holds a path separator or drive colon";
    for (unsigned char c : n)
        if (c < 0x20 || c == 0x7F)
            return "holds control characters";
    return nullptr;
}

// Writes members as new files inside one folder, reached only through the
// folder's descriptor with plain names, so no link and no path leads out.
class extractor {
public:
    // The extractor borrows lib and folder_fd: both must stay valid while it works, and the caller
    // closes the descriptor. folder serves only for messages.
    extractor(libsystem& lib, const std::string& folder, int folder_fd, bool force)
        : lib_(lib), folder_(folder), fd_(folder_fd), force_(force)
    {
    }

    // Returns false when the member could not be written (the reason is told).
    bool extract(std::size_t index, const struct stat& archive_st)
    {
        const library_entry& e = lib_.entries()[index];
        const std::string path = folder_ + "/" + shown(e.name);
        struct stat st {};
        // The entry itself is examined, not what a link points to, so a dangling link also counts
        // as existing. When the call fails, the decision is left to the creation below.
        if (::fstatat(fd_, e.name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            // Tested before force_, so --force cannot replace the archive while it is being read.
            if (same_file(st, archive_st)) {
                fail("member '" + shown(e.name) + "' would replace the archive being read; not extracted");
                return false;
            }
            if (!force_) {
                fail("kept existing " + path + " (--force replaces it)");
                return false;
            }
        }
        // With --force the data goes to a fresh file that is then renamed over
        // the old name: an existing link is replaced, never written through.
        std::string temp = e.name;
        // Without --force the final name is created directly, and a file that appeared since the
        // check above still makes this fail with EEXIST. With it, temp is changed to the temporary
        // name actually used.
        const int out = force_ ? fresh_temp(temp) : create_new(temp.c_str());
        if (out < 0) {
            if (errno == EEXIST)
                fail("kept existing " + path + " (--force replaces it)");
            else
                fail("cannot create " + path + ": " + std::strerror(errno));
            return false;
        }
        const char* problem = copy(index, out);
        // The descriptor is closed in either case, but an earlier problem is the one reported.
        if (::close(out) != 0 && problem == nullptr)
            problem = std::strerror(errno);
        // The rename waits for a full copy and a successful close, so a failure leaves the old
        // file as it was.
        if (problem == nullptr && force_ && ::renameat(fd_, temp.c_str(), fd_, e.name) != 0)
            problem = std::strerror(errno);
        if (problem != nullptr) {
            // Only the file this run created goes.
            ::unlinkat(fd_, temp.c_str(), 0);
            fail("cannot write " + path + ": " + problem);
            return false;
        }
        written_.push_back(shown(e.name));
        return true;
    }

    const std::vector<std::string>& written() const { return written_; }

private:
    int create_new(const char* name) const
    {
        // O_EXCL refuses a name that exists in any form, a link included; the umask narrows the
        // 0666 mode.
        return ::openat(fd_, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    }

    // A new file under an unused hidden name; name receives it.
    int fresh_temp(std::string& name) const
    {
        // Only a taken name leads to another try, with the suffix going from .0 to .1 and on;
        // other errors return -1 with errno kept for extract.
        for (unsigned n = 0;; ++n) {
            name = ".tarlo-pack." + std::to_string(::getpid()) + "." + std::to_string(n);
            const int fd = create_new(name.c_str());
            if (fd >= 0 || errno != EEXIST)
                return fd;
        }
    }

    const char* copy(std::size_t index, int out)
    {
        const library_entry& e = lib_.entries()[index];
        tarlo::file_handle* in = lib_.open_entry(index);
        std::vector<unsigned char> buffer(std::size_t(1) << 16);
        std::size_t left = e.size();
        const char* problem = nullptr;
        while (left > 0 && problem == nullptr) {
            // Pieces hold at most 65536 bytes: a member of 150000 bytes goes over in 65536, 65536
            // and 18928.
            const std::size_t want = std::min(left, buffer.size());
            const std::size_t got = lib_.read(buffer.data(), 1, want, in);
            if (got != want)
                problem = "the member is cut short in the archive";
            // write may accept fewer bytes than asked or be interrupted by a signal, so the rest
            // is offered again. After a short read problem is already set and this piece is not
            // written.
            for (std::size_t done = 0; done < got && problem == nullptr;) {
                const ssize_t n = ::write(out, buffer.data() + done, got - done);
                if (n < 0 && errno != EINTR)
                    problem = std::strerror(errno);
                else if (n > 0)
                    done += std::size_t(n);
            }
            left -= got;
        }
        lib_.close(in);
        return problem;
    }

    libsystem& lib_;
    std::string folder_;
    int fd_;
    bool force_;
    std::vector<std::string> written_;
};

std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

}  // namespace

int extract(const char* archive, const char* folder, const std::vector<std::string>& names, bool force)
{
    libsystem lib(archive);
    struct stat archive_st {};
    if (::stat(archive, &archive_st) != 0)
        return fail(std::string("cannot read ") + archive + ": " + std::strerror(errno));
    std::vector<std::size_t> chosen;
    if (names.empty()) {
        chosen = first_of_each_name(lib);
    } else {
        for (const std::string& name : names) {
            std::size_t i = 0;
            while (i < lib.entries().size() && !names_equal(lib.entries()[i].name, name.c_str()))
                ++i;
            if (i == lib.entries().size())
                return fail("no member " + shown(name) + " in " + archive);
            // Asking for both readme and README finds the same entry twice; it is extracted once,
            // and its later duplicates are warned about once.
            bool repeated = false;
            for (std::size_t c : chosen)
                repeated = repeated || c == i;
            if (!repeated)
                chosen.push_back(i);
            for (std::size_t j = i + 1; j < lib.entries().size(); ++j)
                if (!repeated && names_equal(lib.entries()[j].name, name.c_str()))
                    warn("entry " + std::to_string(j + 1) + " '" + shown(lib.entries()[j].name) +
                         "' repeats the name of entry " + std::to_string(i + 1) +
                         " and is ignored, as the show ignores it");
        }
    }
    // The whole selection is checked before the folder is made, so one bad name stops everything.
    // The extractor relies on this, as it passes the names to the system unchanged.
    for (std::size_t i : chosen)
        if (const char* problem = name_problem(lib.entries()[i].name))
            return fail(std::string("member name '") + shown(lib.entries()[i].name) + "' " + problem + "; nothing extracted");

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail(std::string("cannot make folder ") + folder + ": " + error.message());
    const int folder_fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return fail(std::string("cannot open folder ") + folder + ": " + std::strerror(errno));
    extractor out(lib, folder, folder_fd, force);
    // extract stands left of && so that the remaining members are still tried after one fails.
    bool complete = true;
    for (std::size_t i : chosen)
        complete = out.extract(i, archive_st) && complete;
    ::close(folder_fd);
    if (complete)
        return 0;
    // A partial result still ends with exit_failure, and the message lists what did get written.
    if (out.written().empty())
        return fail("no member was written");
    return fail("written: " + joined(out.written()));
}

int fail(const std::string& message)
{
    std::fprintf(messages, "tarlo-pack: %s\n", message.c_str());
    return exit_failure;
}

// The stream is borrowed and must stay open as long as messages may go to it.
void set_message_stream(std::FILE* stream)
{
    messages = stream;
}

}  // namespace tarlo::pack
