#include "datagen.h"

#include <cstdio>
#include <fstream>

#include "music.h"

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

bool generate_all(const std::filesystem::path& output_dir, const std::filesystem::path& font_dir)
{
    std::error_code ec;
    std::filesystem::create_directories(output_dir, ec);
    if (!write_file(output_dir / "7davora2.xm", write_xm(compose_music()))) return false;
    return true;
}

}  // namespace tarlo::datagen
