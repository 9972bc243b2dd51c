#include "datagen.h"

#include <cstdio>
#include <fstream>

#include "members.h"
#include "music.h"
#include "resources/filesystem.h"
#include "resources/library.h"

namespace tarlo::datagen {

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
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
    std::filesystem::remove_all(staging, ec);
    std::filesystem::create_directories(staging, ec);
    for (const member& m : members)
        if (!write_file(staging / m.name, m.bytes)) return false;
    return true;
}

bool pack_staged(const std::vector<member>& members, const std::filesystem::path& staging, const std::filesystem::path& archive)
{
    // The disk file system names files relative to the working directory, so
    // the packing runs inside the staging folder; every member is opened once
    // so that it is recorded in the used-names list the writer packs.
    const std::filesystem::path absolute_archive = std::filesystem::absolute(archive);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(staging);
    filesystem& disk = *current_filesystem;
    for (const member& m : members) disk.close(disk.open(m.name.c_str(), "rb"));
    write_library(disk, absolute_archive.string().c_str(), "tarlo show data\n", false);
    std::filesystem::current_path(previous);
    return true;
}

bool generate_all(const std::filesystem::path& output_dir, const std::filesystem::path& font_dir)
{
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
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
