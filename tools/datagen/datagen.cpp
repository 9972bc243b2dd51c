/*
 * Runs the whole generation in a fixed order: the music module is written first, then all archive
 * members are built in memory, staged as plain files and packed into one archive. The same member
 * list drives both staging and packing, so the names on disk match the names looked up later. Each
 * step that reports failure stops the ones after it. Packing temporarily changes the working
 * directory of the whole process and sets the global current_filesystem.
 */
#include "datagen.h"

#include <cstdio>
#include <fstream>

#include "members.h"
#include "music.h"
#include "preload.h"
#include "resources/filesystem.h"
#include "resources/library.h"

namespace tarlo::datagen {

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so the test below also catches errors that appear only at that
    // point. A failed open is caught there too.
    out.close();
    if (!out) {
        std::fprintf(stderr, "tarlo-datagen: cannot write %s\n", path.string().c_str());
        return false;
    }
    return true;
}

std::vector<member> make_members(const std::filesystem::path& font_dir)
{
    std::vector<member> all = make_fonts(font_dir);
    // An empty list stands for unreadable fonts, which generate_all() reports. Nothing else is
    // built in that case.
    if (all.empty()) return {};
    for (auto* make : {&make_pictures}) {
        std::vector<member> more = make(font_dir);
        all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    std::vector<member> scenes = make_scenes();
    all.insert(all.end(), std::make_move_iterator(scenes.begin()), std::make_move_iterator(scenes.end()));
    return all;
}

bool stage_members(const std::vector<member>& members, const std::filesystem::path& staging)
{
    std::error_code ec;
    // Clearing the folder keeps files of an earlier run from lingering beside the new ones. The
    // error codes are not examined: if the folder could not be created, the first write_file()
    // fails.
    std::filesystem::remove_all(staging, ec);
    std::filesystem::create_directories(staging, ec);
    for (const member& m : members)
        if (!write_file(staging / m.name, m.bytes)) return false;
    return true;
}

bool pack_staged(const std::vector<member>& members, const std::filesystem::path& staging, const std::filesystem::path& archive)
{
    // The disk file system names files relative to the working directory, so
    // the preload and the packing run inside the staging folder. The archive
    // holds what the preload opened, in that order; staged members it did not
    // open (the files of effects not in the show list yet) follow, so the
    // show finds everything.
    const std::filesystem::path absolute_archive = std::filesystem::absolute(archive);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(staging);
    // This must be set before preload_show(), whose opened names are read back below through
    // used_names.
    current_filesystem = &disk_filesystem;
    filesystem& disk = disk_filesystem;
    int unbuilt = preload_show();
    for (const member& m : members) {
        // Names the preload has already opened keep their earlier place in the archive.
        if (disk.used_names->contains(m.name.c_str())) continue;
        // The message appears only when no part is unbuilt, since unopened files are expected
        // otherwise.
        if (unbuilt == 0) std::fprintf(stderr, "tarlo-datagen: %s is packed though no part opened it\n", m.name.c_str());
        // Opening and closing is enough to get the file packed; its contents are not needed here.
        disk.close(disk.open(m.name.c_str(), "rb"));
    }
    write_library(disk, absolute_archive.string().c_str(), "tarlo show data\n", false);
    std::filesystem::current_path(previous);
    return true;
}

bool generate_all(const std::filesystem::path& output_dir, const std::filesystem::path& font_dir)
{
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
    // The module is a separate file beside the archive, not a member of it.
    if (!write_file(output_dir / "7davora2.xm", write_xm(compose_music()))) return false;
    std::vector<member> members = make_members(font_dir);
    if (members.empty()) {
        std::fprintf(stderr, "tarlo-datagen: cannot read the fonts in %s\n", font_dir.string().c_str());
        return false;
    }
    const std::filesystem::path staging = output_dir / "staging";
    if (!stage_members(members, staging)) return false;
    return pack_staged(members, staging, output_dir / "tarlo.dat");
}

}  // namespace tarlo::datagen
