/*
 * Runs the PNG loaders over the PngSuite files and compares the results with libpng's simplified
 * reader, or with each other where that reader would convert the samples. A small chunk walker
 * supplies the header, palette and chunk presence needed to choose which rule applies to a file.
 * Damaged, truncated and patched files must end in a fatal with a recognised text. The library
 * test swaps the global current_filesystem and restores it, because the other tests load from
 * disk.
 */
#include "resources/load_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "resources/filesystem.h"
#include "resources/library.h"
#include "support/fatal_trap.h"

namespace tarlo {
namespace {

using testing::bytes;
namespace fs = std::filesystem;

const fs::path png_dir = fs::path(TARLO_TESTDATA) / "png";

// Works by returning from the enclosing function, so it belongs directly in a test body, ahead of
// anything that touches the folder.
#define SKIP_WITHOUT_PNG_DATA()                                         \
    if (!fs::is_directory(png_dir))                                     \
    GTEST_SKIP() << "no PngSuite folder at " << png_dir.string()

// One PNG chunk: its four-letter type and its payload, without the length and CRC fields.
struct chunk {
    std::string type;
    bytes data;
};

// Our own walk of the chunk sequence (no CRC checks).
std::vector<chunk> chunks_of(const bytes& file)
{
    std::vector<chunk> out;
    // Chunks begin after the 8-byte signature.
    std::size_t at = 8;
    // Twelve bytes is the smallest chunk: length, type and CRC of four bytes each. An IHDR with 13
    // data bytes thus moves the position from 8 to 33.
    while (at + 12 <= file.size()) {
        const std::uint32_t n = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
                                std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        // A length reaching past the end stops the walk, and the chunks found so far are still
        // returned.
        if (at + 12 + n > file.size())
            break;
        out.push_back({std::string(file.begin() + long(at) + 4, file.begin() + long(at) + 8),
                       bytes(file.begin() + long(at) + 8, file.begin() + long(at) + 8 + n)});
        at += 12 + n;
    }
    return out;
}

bool has_chunk(const std::vector<chunk>& chunks, const char* type)
{
    for (const chunk& c : chunks)
        if (c.type == type)
            return true;
    return false;
}

// The file without its colour-space chunks, so that the reference decoder
// hands out the stored samples unchanged.
bytes without_colour_space(const bytes& file)
{
    bytes out(file.begin(), file.begin() + 8);
    std::size_t at = 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t n = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
                                std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        const std::string type(file.begin() + long(at) + 4, file.begin() + long(at) + 8);
        // Chunks are copied whole with their length and CRC, so the remaining ones stay valid
        // without recomputing anything.
        if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP")
            out.insert(out.end(), file.begin() + long(at), file.begin() + long(at + 12 + n));
        at += 12 + n;
    }
    return out;
}

// Reference decode with libpng's simplified reader: B, G, R, A bytes.
struct reference {
    int width = 0, height = 0;
    bytes bgra;
    // Rows are packed without padding, four bytes a pixel: at width 32, pixel (3, 2) starts at
    // byte (2 * 32 + 3) * 4 = 268.
    const std::uint8_t* at(int x, int y) const { return &bgra[(std::size_t(y) * width + x) * 4]; }
};

// Returns an empty reference on failure instead of reporting it; the width check in the calling
// test then fails. The stripped copy must live until the read is finished, because libpng reads
// from it without taking its own copy.
reference decode_reference(const bytes& file)
{
    const bytes plain = without_colour_space(file);
    png_image img;
    // The simplified reader requires a zeroed structure with its version set before the first
    // call.
    std::memset(&img, 0, sizeof img);
    img.version = PNG_IMAGE_VERSION;
    reference ref;
    if (!png_image_begin_read_from_memory(&img, plain.data(), plain.size()))
        return ref;
    // Reading the header fills in the file's own format, so the wanted one is set afterwards, and
    // before PNG_IMAGE_SIZE, which depends on it.
    img.format = PNG_FORMAT_BGRA;
    ref.bgra.resize(PNG_IMAGE_SIZE(img));
    // A row stride of 0 means tightly packed rows, as at() expects. No background is needed
    // because alpha is kept. The call releases libpng's state whether or not it succeeds.
    if (!png_image_finish_read(&img, nullptr, ref.bgra.data(), 0, nullptr)) {
        ref.bgra.clear();
        return ref;
    }
    ref.width = int(img.width);
    ref.height = int(img.height);
    return ref;
}

struct header {
    int width, height, bit_depth, colour_type;
};

// Relies on IHDR being the first chunk, as PNG demands, and on its leading ten bytes: big-endian
// width and height, then bit depth and colour type. An empty chunk list makes at(0) throw.
header header_of(const std::vector<chunk>& chunks)
{
    const bytes& d = chunks.at(0).data;
    return {int(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3], int(d[4]) << 24 | d[5] << 16 | d[6] << 8 | d[7], d[8], d[9]};
}

// Files whose names start with x are the suite's corrupt ones; the flag selects either those or
// the rest.
std::vector<fs::path> suite_files(bool corrupt)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(png_dir)) {
        const std::string name = e.path().filename().string();
        if (e.path().extension() == ".png" && (name[0] == 'x') == corrupt)
            out.push_back(e.path());
    }
    // Directory order is unspecified, so sorting keeps runs and their failure output in a stable
    // order.
    std::sort(out.begin(), out.end());
    return out;
}

// The bound is inclusive. The caller's 33 covers the colour cube: levels lie 51 apart, so the
// nearest is at most 25 away, and dropping three low bits for a 5-bit lookup shifts a sample by up
// to 7.
bool near_enough(int a, int b, int tolerance)
{
    return std::abs(a - b) <= tolerance;
}

// Every valid file of the suite loads with both loaders and the pixels agree
// with the reference decode.
TEST(PngSuite, ValidFilesMatchAReferenceDecode)
{
    SKIP_WITHOUT_PNG_DATA();
    const std::vector<fs::path> files = suite_files(false);
    // No valid file draws a libpng warning with the libpng we build against;
    // one that did would end here with its "PNG warning: ..." fatal.
    ASSERT_FALSE(files.empty());
    // The black-to-white palette that grey files are expected to carry in png8, whatever their bit
    // depth.
    palette ramp;
    ramp.gradient(0, 0, 0, 255, 255, 255, 0, 256);

    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const bytes file = testing::read_file(path.string());
        const std::vector<chunk> chunks = chunks_of(file);
        const header h = header_of(chunks);
        // True for plain grey and for grey with alpha, as neither has the colour bit set.
        const bool grey = (h.colour_type & PNG_COLOR_MASK_COLOR) == 0;
        // The reference reader treats 16-bit samples as linear light and
        // converts them; for those files png8 is checked against png32.
        const bool sixteen = h.bit_depth == 16;
        const reference ref = sixteen ? reference{} : decode_reference(file);
        if (!sixteen) {
            ASSERT_EQ(ref.width, h.width);
        }

        std::unique_ptr<image32> p32;
        std::unique_ptr<image8> p8;
        // Loading inside catch_fatal makes an unexpected fatal fail the test with its text shown.
        ASSERT_EQ(testing::catch_fatal([&] { p32 = load_png32(path.c_str()); }), std::nullopt);
        ASSERT_EQ(testing::catch_fatal([&] { p8 = load_png8(path.c_str()); }), std::nullopt);
        ASSERT_EQ(p32->width, h.width);
        ASSERT_EQ(p32->height, h.height);
        ASSERT_EQ(p8->width, h.width);
        ASSERT_EQ(p8->height, h.height);

        // png8 keeps grey samples below 8 bits as they are stored.
        const int max_sample = (1 << std::min(h.bit_depth, 8)) - 1;
        // A truecolour file may carry a PLTE as a suggestion. Its png8 indices and palette are not
        // checked here, only its size and its png32 pixels.
        const bool suggested_palette = !grey && h.colour_type != PNG_COLOR_TYPE_PALETTE && has_chunk(chunks, "PLTE");
        // Stops after five bad pixels per file, to keep the output readable.
        int mismatches = 0;
        for (int y = 0; y < h.height && mismatches < 5; ++y)
            for (int x = 0; x < h.width && mismatches < 5; ++x) {
                const std::uint32_t v = p32->row32(y)[x];
                // Rebuilds B, G, R, A from the png32 word, turning its inverted top byte back into
                // alpha. For 16-bit files this stands in for the reference, so the comparison with
                // want holds by construction and the checks that follow it do the work.
                const std::uint8_t own[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                             std::uint8_t(255 - (v >> 24))};
                const std::uint8_t* r = sixteen ? own : ref.at(x, y);
                // The loader's top byte is 255 minus alpha. Opaque B, G, R = 10, 20, 30 gives
                // 0x001E140A, while a fully transparent pixel has 255 on top.
                const std::uint32_t want = std::uint32_t(255 - r[3]) << 24 | std::uint32_t(r[2]) << 16 | r[1] << 8 | r[0];
                bool ok = v == want;
                if (sixteen && grey)
                    ok = ok && (v & 0xFF) == ((v >> 8) & 0xFF) && (v & 0xFF) == ((v >> 16) & 0xFF);

                const std::uint8_t index = p8->row(y)[x];
                const std::uint32_t colour = p8->palette[index];
                // Grey indices are scaled back to the stored depth: a 4-bit sample 5 is expanded
                // to 85 by the reference, and 85 * 15 / 255 is 5 again. Palette files are compared
                // by the colour an index leads to, with the top byte ignored.
                if (grey) {
                    ok = ok && index == r[0] * max_sample / 255;
                } else if (h.colour_type == PNG_COLOR_TYPE_PALETTE) {
                    ok = ok && (colour & 0xFFFFFF) == (std::uint32_t(r[2]) << 16 | r[1] << 8 | r[0]);
                } else if (!suggested_palette) {
                    // Nearest corner of the 6x6x6 cube, seen through 5-bit lookup.
                    ok = ok && index < 216 && near_enough(int(colour >> 16) & 0xFF, r[2], 33) &&
                         near_enough(int(colour >> 8) & 0xFF, r[1], 33) && near_enough(int(colour) & 0xFF, r[0], 33);
                }
                if (!ok) {
                    ++mismatches;
                    ADD_FAILURE() << "pixel " << x << "," << y << " png32 " << std::hex << v << " ref b,g,r,a "
                                  << int(r[0]) << "," << int(r[1]) << "," << int(r[2]) << "," << int(r[3])
                                  << " png8 index " << int(index) << " colour " << colour;
                }
            }

        // The ramp must match in all 256 entries, even for shallow files that use only the first
        // few.
        if (grey) {
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ(p8->palette[i], ramp[i]) << i;
        } else if (h.colour_type != PNG_COLOR_TYPE_PALETTE && !suggested_palette) {
            // Cube entries run with blue fastest and red slowest. Entry 100 has steps 2, 4, 4, so
            // it is (102, 204, 204). Entries from 216 up are not examined.
            for (int i = 0; i < 216; ++i)
                ASSERT_EQ(p8->palette[i], make_colour(std::uint32_t(i / 36 * 51), std::uint32_t(i / 6 % 6 * 51),
                                                      std::uint32_t(i % 6 * 51)))
                    << i;
        }
    }
}

TEST(PngSuite, PaletteFilesKeepTheirPaletteAndIndices)
{
    SKIP_WITHOUT_PNG_DATA();
    // basn3p04: 15 palette entries; the stored palette comes through whole.
    const fs::path path = png_dir / "basn3p04.png";
    const std::vector<chunk> chunks = chunks_of(testing::read_file(path.string()));
    bytes plte;
    for (const chunk& c : chunks)
        if (c.type == "PLTE")
            plte = c.data;
    // 15 entries of three bytes each; the loop below indexes plte on the strength of this.
    ASSERT_EQ(plte.size(), 45u);
    auto p8 = load_png8(path.c_str());
    for (std::size_t i = 0; i < 15; ++i)
        EXPECT_EQ(p8->palette[int(i)], make_colour(plte[3 * i], plte[3 * i + 1], plte[3 * i + 2])) << i;
    // Four-bit indices could reach 15, one past the last stored entry.
    for (int y = 0; y < p8->height; ++y)
        for (int x = 0; x < p8->width; ++x)
            ASSERT_LT(p8->row(y)[x], 15);
}

TEST(PngSuite, TransparencyBecomesTheTopByte)
{
    SKIP_WITHOUT_PNG_DATA();
    // The flags say whether a file must contain at least one fully transparent and one fully
    // opaque pixel.
    const struct {
        const char* file;
        bool some_transparent, some_opaque;
    } cases[] = {
        {"basn3p08.png", false, true},  // palette without tRNS: opaque
        {"tbbn3p08.png", true, true},   // palette with fully transparent entries
        {"tp0n3p08.png", false, true},  // tRNS chunk present but nothing transparent
        {"basn4a08.png", true, true},   // grey with alpha
        {"basn2c16.png", false, true},  // 16-bit RGB
        {"tbbn0g04.png", true, true},   // 4-bit grey with a transparent grey level
    };
    for (const auto& c : cases) {
        auto p = load_png32((png_dir / c.file).c_str());
        bool transparent = false, opaque = false;
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const std::uint32_t v = p->row32(y)[x];
                // Only the extremes count: 255 is fully transparent and 0 fully opaque. Partly
                // transparent pixels set neither flag.
                transparent |= (v >> 24) == 255;
                opaque |= (v >> 24) == 0;
            }
        EXPECT_EQ(transparent, c.some_transparent) << c.file;
        EXPECT_EQ(opaque, c.some_opaque) << c.file;
    }
    // Grey with alpha: equal channels, inverted alpha on top.
    auto ga = load_png32((png_dir / "basn4a08.png").c_str());
    for (int x = 0; x < ga->width; ++x) {
        const std::uint32_t v = ga->row32(5)[x];
        EXPECT_EQ(v & 0xFF, (v >> 8) & 0xFF);
        EXPECT_EQ(v & 0xFF, (v >> 16) & 0xFF);
    }
}

// Samples must stay 0 and 1 instead of being stretched to 0 and 255. Entry 1 of the ramp is
// therefore almost black, 0x00010101.
TEST(PngSuite, OneBitGreyGivesIndicesZeroAndOneOnTheRamp)
{
    SKIP_WITHOUT_PNG_DATA();
    auto p = load_png8((png_dir / "basn0g01.png").c_str());
    bool seen[2] = {false, false};
    for (int y = 0; y < p->height; ++y)
        for (int x = 0; x < p->width; ++x) {
            // Also keeps the index within the two slots of seen; an ASSERT is needed because the
            // next line uses it.
            ASSERT_LE(p->row(y)[x], 1);
            seen[p->row(y)[x]] = true;
        }
    EXPECT_TRUE(seen[0] && seen[1]);
    EXPECT_EQ(p->palette[0], 0u);
    EXPECT_EQ(p->palette[1], 0x00010101u);
}

TEST(PngSuite, CorruptFilesEndInAFatal)
{
    SKIP_WITHOUT_PNG_DATA();
    const std::vector<fs::path> files = suite_files(true);
    ASSERT_FALSE(files.empty());
    for (const fs::path& path : files) {
        // Both targets are tried, since each asks for different conversions of the same damaged
        // data.
        for (const pixel_format* target : {&image32_format, &image8_format}) {
            const auto message = testing::catch_fatal([&] { load_png(path.c_str(), target); });
            ASSERT_TRUE(message) << path;
            // rfind with position 0 tests only for a prefix. The rest of the text comes from
            // libpng and is left open.
            const bool known = message->rfind("PNG error: ", 0) == 0 || message->rfind("PNG warning: ", 0) == 0 ||
                               *message == path.string() + " is not a valid PNG file";
            EXPECT_TRUE(known) << path << ": " << *message;
        }
    }
    // Damaged signatures are told apart from damaged contents.
    for (const char* name : {"xs1n0g01.png", "xs2n0g01.png", "xs4n0g01.png", "xs7n0g01.png", "xcrn0g04.png", "xlfn0g04.png"}) {
        const std::string path = (png_dir / name).string();
        EXPECT_EQ(testing::catch_fatal([&] { load_png32(path.c_str()); }), path + " is not a valid PNG file");
    }
}

std::uint32_t be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// Writes the most significant byte first and needs four existing bytes at the position: 60000
// becomes 00 00 EA 60.
void put_be32(bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = std::uint8_t(v >> (24 - 8 * i));
}

TEST(PngLoad, FilesCutShortEndInAFatal)
{
    SKIP_WITHOUT_PNG_DATA();
    testing::scratch_dir dir;
    const bytes whole = testing::read_file((png_dir / "basn6a08.png").string());
    // The cuts fall before and inside the signature, right after it, inside IHDR, right after IHDR
    // at 33, and midway. The last removes the 12-byte IEND plus one byte of the CRC before it.
    for (std::size_t length : {std::size_t(0), std::size_t(7), std::size_t(8), std::size_t(20), std::size_t(33),
                               whole.size() / 2, whole.size() - 13}) {
        const std::string path = dir.write("cut.png", bytes(whole.begin(), whole.begin() + long(length)));
        for (const pixel_format* target : {&image32_format, &image8_format}) {
            const auto message = testing::catch_fatal([&] { load_png(path.c_str(), target); });
            ASSERT_TRUE(message) << length;
            // Fewer than eight bytes cannot hold the signature, so our own message appears; from
            // eight on libpng is reading and reports the error.
            if (length < 8)
                EXPECT_EQ(*message, path + " is not a valid PNG file");
            else
                EXPECT_EQ(message->rfind("PNG error: ", 0), 0u) << length << ": " << *message;
        }
    }
}

TEST(PngLoad, HeaderPromisingMorePixelsThanTheFileHoldsIsRefused)
{
    SKIP_WITHOUT_PNG_DATA();
    testing::scratch_dir dir;
    bytes file = testing::read_file((png_dir / "basn6a08.png").string());
    // IHDR data starts at 16; make it 60000 x 60000 and fix its CRC.
    put_be32(file, 16, 60000);
    put_be32(file, 20, 60000);
    // The CRC covers the type and data, 4 + 13 = 17 bytes from offset 12, and is stored at 16 + 13
    // = 29. With a stale value libpng would stop at the CRC and never judge the size.
    put_be32(file, 29, std::uint32_t(crc32(0, file.data() + 12, 17)));
    ASSERT_EQ(be32(file.data() + 16), 60000u);
    const std::string path = dir.write("huge.png", file);
    EXPECT_EQ(testing::catch_fatal([&] { load_png32(path.c_str()); }), "PNG error: Image data cannot fit in the file");
}

TEST(PngLoad, OtherTargetFormatsAndMissingFiles)
{
    const pixel_format sixteen = {16, 0, nullptr};
    EXPECT_EQ(testing::catch_fatal([&] { load_png("any.png", &sixteen); }), "Invalid target image format in load_png()");
    testing::scratch_dir dir;
    const std::string missing = dir.file("missing.png");
    EXPECT_EQ(testing::catch_fatal([&] { load_png32(missing.c_str()); }), "Unable to open file " + missing);
}

TEST(PngLoad, ReadsThroughTheLibraryByAnyCase)
{
    SKIP_WITHOUT_PNG_DATA();
    testing::scratch_dir dir;
    const std::vector<testing::archive_member> members = {
        {"pic.png", testing::read_file((png_dir / "basn2c08.png").string())},
        {"pal.png", testing::read_file((png_dir / "basn3p08.png").string())},
    };
    // From here on names are looked up in the archive, so both mixed-case loads come before the
    // switch back to disk.
    use_library(dir.write("lib.dat", testing::build_archive(members)).c_str());
    auto from_archive = load_png32("PIC.PNG");
    auto pal_archive = load_png8("Pal.png");
    // The disk paths below would otherwise be sought in the library. The pictures already loaded
    // remain usable.
    current_filesystem = &disk_filesystem;
    auto from_disk = load_png32((png_dir / "basn2c08.png").c_str());
    auto pal_disk = load_png8((png_dir / "basn3p08.png").c_str());
    for (int y = 0; y < from_disk->height; ++y) {
        ASSERT_EQ(std::memcmp(from_archive->row(y), from_disk->row(y), from_disk->row_bytes()), 0) << y;
        ASSERT_EQ(std::memcmp(pal_archive->row(y), pal_disk->row(y), pal_disk->row_bytes()), 0) << y;
    }
    // Compares the whole entry array, including entries that no pixel uses.
    EXPECT_EQ(std::memcmp(pal_archive->palette.entry, pal_disk->palette.entry, sizeof pal_disk->palette.entry), 0);

    // Opens the archive written earlier in this test again, to see how a missing member is
    // reported.
    use_library(dir.file("lib.dat").c_str());
    EXPECT_EQ(testing::catch_fatal([&] { load_png32("other.png"); }), "File not found in library: other.png");
    current_filesystem = &disk_filesystem;
}

}  // namespace
}  // namespace tarlo
