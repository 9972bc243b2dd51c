/*
 * Checks load_jpeg against a second decode made with libjpeg straight from memory, and checks the
 * exact fatal text for files it refuses. The usual path is to read or patch bytes, write them to a
 * scratch folder where needed, load that path, then compare pixel words with the reference. Fatals
 * are caught and turned into optional strings, where nullopt means the load went through. Tests
 * that need the sample folder skip themselves when it is absent. The library test switches the
 * global current_filesystem, so it must put the disk one back.
 */
#include "resources/load_jpeg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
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

const fs::path jpeg_dir = fs::path(TARLO_TESTDATA) / "jpeg";

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body;
// inside a helper it would leave only the helper and the test would run on.
#define SKIP_WITHOUT_JPEG_DATA()                                        \
    if (!fs::is_directory(jpeg_dir))                                    \
    GTEST_SKIP() << "no JPEG folder at " << jpeg_dir.string()

// Returns a temporary string, so a c_str() taken from it lasts only to the end of the calling
// expression. Tests that need the path for longer keep the string in a local.
std::string in_dir(const char* name)
{
    return (jpeg_dir / name).string();
}

// A second decode straight from memory with the library's own source, as
// 0x00RRGGBB words, row after row.
struct reference {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

// The standard error manager ends the whole process on a fatal decode error, so pass only files
// known to decode. The damaged variants in the tests are compared with a reference made from the
// intact file.
reference decode_reference(const bytes& file)
{
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    // The source reads from the caller's buffer without copying it, so file must stay alive until
    // decoding is finished.
    jpeg_mem_src(&cinfo, file.data(), (unsigned long)file.size());
    jpeg_read_header(&cinfo, TRUE);
    // Reading the header sets the default output space, so the override has to come after it and
    // before the decompressor starts. It makes grey files yield three samples per pixel too, which
    // the row buffer size relies on.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // The output dimensions are settled by jpeg_start_decompress and are not valid earlier.
    reference ref{int(cinfo.output_width), int(cinfo.output_height), {}};
    std::vector<JSAMPLE> line(std::size_t(ref.width) * 3);
    // jpeg_read_scanlines advances output_scanline itself, which is what ends this loop.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = line.data();
        jpeg_read_scanlines(&cinfo, &row, 1);
        // Samples 0x12, 0x34, 0x56 become the word 0x00123456; the top byte stays zero.
        for (int x = 0; x < ref.width; ++x)
            ref.pixels.push_back(std::uint32_t(line[3 * x]) << 16 | std::uint32_t(line[3 * x + 1]) << 8 | line[3 * x + 2]);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return ref;
}

// Compares the first rows lines only, so a partly decoded picture can be checked too. Whole words
// are compared, which also requires a zero top byte in got. A failed ASSERT leaves this helper,
// not the calling test.
void expect_same_pixels(const image32& got, const reference& ref, int rows, const std::string& what)
{
    ASSERT_EQ(got.width, ref.width) << what;
    ASSERT_EQ(got.height, ref.height) << what;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < got.width; ++x)
            ASSERT_EQ(got.row32(y)[x], ref.pixels[std::size_t(y) * ref.width + x]) << what << " at " << x << "," << y;
}

TEST(JpegFiles, EachLoadsOrIsRefusedWithTheDecodersMessage)
{
    SKIP_WITHOUT_JPEG_DATA();
    const struct {
        const char* file;
        // Left at zero for refused files, where they are not looked at.
        int width, height;           // when it loads
        const char* refused;         // the fatal message otherwise
    } cases[] = {
        {"testorig.jpg", 227, 149, nullptr},
        {"testimgint.jpg", 227, 149, nullptr},
        {"testimgari.jpg", 227, 149, nullptr},
        {"jpg-gray.jpg", 32, 32, nullptr},
        {"jpg-progressive.jpg", 32, 32, nullptr},
        {"jpg-cmyk-1.jpg", 32, 32, nullptr},
        {"jpg-srgb-icc.jpg", 1, 1, nullptr},
        {"jpg-size-1x1.jpg", 1, 1, nullptr},
        {"jpg-size-2x2.jpg", 2, 2, nullptr},
        {"jpg-size-7x7.jpg", 7, 7, nullptr},
        {"jpg-size-15x15.jpg", 15, 15, nullptr},
        {"jpg-size-17x17.jpg", 17, 17, nullptr},
        {"jpg-size-33x33.jpg", 33, 33, nullptr},
        {"restarts.jpg", 33, 33, nullptr},
        {"grayscale_16x24_sampling2x2.jpg", 16, 24, nullptr},
        {"non-interleaved-mcu.jpg", 64, 16, nullptr},
        {"progressive3.jpg", 650, 470, nullptr},
        {"16bit-qtables.jpg", 1, 1, nullptr},
        {"extraneous-data.jpg", 16, 16, nullptr},  // the decoder only warns
        {"grayscale_large.jpg", 1000, 1, nullptr},
        {"tower.jpg", 512, 512, nullptr},
        {"tower_grayscale.jpg", 512, 512, nullptr},
        {"dc-predictor-overflow.jpg", 144, 144, nullptr},
        // 12-bit samples are beyond an 8-bit decoder.
        {"monkey12.jpg", 0, 0, "Unsupported JPEG data precision 12"},
        // An empty file reads as the inserted end-of-image marker alone.
        {"empty.jpg", 0, 0, "Not a JPEG file: starts with 0xff 0xd9"},
        {"missing-sos.jpg", 0, 0, "Invalid JPEG file structure: missing SOS marker"},
        {"invalid-dimensions.jpg", 0, 0, "Empty JPEG image (DNL not supported)"},
        {"null_height.jpg", 0, 0, "Empty JPEG image (DNL not supported)"},
        {"72d091e08c93c9e590360130fa35221b.jpg", 0, 0, "Bogus marker length"},
    };
    for (const auto& c : cases) {
        const std::string path = in_dir(c.file);
        std::unique_ptr<image32> picture;
        const auto message = testing::catch_fatal([&] { picture = load_jpeg(path.c_str()); });
        // A refused file leaves picture null, so the loop must move on before the size checks
        // dereference it.
        if (c.refused) {
            EXPECT_EQ(message, std::string(c.refused)) << c.file;
            continue;
        }
        ASSERT_EQ(message, std::nullopt) << c.file;
        EXPECT_EQ(picture->width, c.width) << c.file;
        EXPECT_EQ(picture->height, c.height) << c.file;
    }
}

// Equality is exact, with no tolerance for rounding. The 7x7 file is smaller than one 8x8 block,
// so the padding samples must be dropped at the right and bottom edges.
TEST(JpegFiles, PixelsMatchADecodeFromMemory)
{
    SKIP_WITHOUT_JPEG_DATA();
    // Larger than the 32768-byte input buffer, progressive, restart markers.
    for (const char* name : {"testorig.jpg", "tower.jpg", "progressive3.jpg", "restarts.jpg", "jpg-size-7x7.jpg"}) {
        const std::string path = in_dir(name);
        auto picture = load_jpeg(path.c_str());
        expect_same_pixels(*picture, decode_reference(testing::read_file(path)), picture->height, name);
    }
}

TEST(JpegFiles, GreyFilesGiveEqualChannels)
{
    SKIP_WITHOUT_JPEG_DATA();
    for (const char* name : {"jpg-gray.jpg", "tower_grayscale.jpg", "grayscale_large.jpg", "grayscale_16x24_sampling2x2.jpg"}) {
        auto p = load_jpeg(in_dir(name).c_str());
        // Equal channels alone would also hold for a blank black or white picture; one value
        // strictly between 0 and 255 shows that real grey data arrived.
        bool some_grey_level = false;
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width; ++x) {
                const std::uint32_t v = p->row32(y)[x];
                ASSERT_EQ(v >> 24, 0u) << name;
                ASSERT_EQ(v & 0xFF, (v >> 8) & 0xFF) << name;
                ASSERT_EQ(v & 0xFF, (v >> 16) & 0xFF) << name;
                some_grey_level |= (v & 0xFF) != 0 && (v & 0xFF) != 255;
            }
        EXPECT_TRUE(some_grey_level) << name;
    }
}

TEST(JpegFiles, CmykComesOutAsItsColours)
{
    SKIP_WITHOUT_JPEG_DATA();
    // The picture is a hue sweep: yellow top left, green top right, red
    // bottom left, blue bottom right.
    auto p = load_jpeg(in_dir("jpg-cmyk-1.jpg").c_str());
    // Sample points lie one pixel inside the corners of the 32x32 picture. The tolerance of 48
    // allows for lossy coding and colour conversion: an expected 255 accepts 207 to 255, an
    // expected 0 accepts 0 to 48.
    const struct {
        int x, y;
        int r, g, b;
    } corners[] = {{1, 1, 255, 255, 0}, {30, 1, 0, 255, 0}, {1, 30, 255, 0, 0}, {30, 30, 0, 0, 255}};
    for (const auto& c : corners) {
        const std::uint32_t v = p->row32(c.y)[c.x];
        EXPECT_LE(std::abs(int((v >> 16) & 0xFF) - c.r), 48) << c.x << "," << c.y << std::hex << " " << v;
        EXPECT_LE(std::abs(int((v >> 8) & 0xFF) - c.g), 48) << c.x << "," << c.y << std::hex << " " << v;
        EXPECT_LE(std::abs(int(v & 0xFF) - c.b), 48) << c.x << "," << c.y << std::hex << " " << v;
    }
}

TEST(JpegFiles, CutShortStillDeliversEveryRow)
{
    SKIP_WITHOUT_JPEG_DATA();
    testing::scratch_dir dir;
    const bytes whole = testing::read_file(in_dir("testorig.jpg"));
    const reference full = decode_reference(whole);
    // The cuts keep half the file, all but its last two bytes, and 700 bytes. The shortest is only
    // required to load at full height, as its early rows may already lack data.
    for (std::size_t keep : {whole.size() / 2, whole.size() - 2, std::size_t(700)}) {
        const std::string path = dir.write("cut.jpg", bytes(whole.begin(), whole.begin() + long(keep)));
        std::unique_ptr<image32> picture;
        ASSERT_EQ(testing::catch_fatal([&] { picture = load_jpeg(path.c_str()); }), std::nullopt) << keep;
        ASSERT_EQ(picture->height, 149);
        // Rows decoded before the cut equal those of the whole file.
        if (keep >= whole.size() / 2)
            expect_same_pixels(*picture, full, 16, "cut at " + std::to_string(keep));
    }
}

TEST(JpegFiles, LongSkippedSegmentSpansInputBuffers)
{
    SKIP_WITHOUT_JPEG_DATA();
    testing::scratch_dir dir;
    const bytes original = testing::read_file(in_dir("testorig.jpg"));
    // Two APP15 segments of 65535 bytes right after the start marker; the
    // decoder skips them through several refills of the input buffer.
    bytes padded(original.begin(), original.begin() + 2);
    // The length field 0xFFFF counts its own two bytes, leaving 65533 of payload. Both segments
    // add 2 * 65537 = 131074 bytes, just over four buffers of 32768.
    for (int i = 0; i < 2; ++i) {
        padded.insert(padded.end(), {0xFF, 0xEF, 0xFF, 0xFF});
        padded.insert(padded.end(), 65533, std::uint8_t(0x5A + i));
    }
    padded.insert(padded.end(), original.begin() + 2, original.end());
    const std::string path = dir.write("padded.jpg", padded);
    auto picture = load_jpeg(path.c_str());
    // The reference comes from the unpadded file, since skipped segments must not alter the
    // pixels.
    expect_same_pixels(*picture, decode_reference(original), picture->height, "padded");
}

TEST(JpegFiles, HugeHeaderIsRefusedBeforeDecoding)
{
    SKIP_WITHOUT_JPEG_DATA();
    testing::scratch_dir dir;
    bytes file = testing::read_file(in_dir("testorig.jpg"));
    // Searches bytewise for the baseline frame marker 0xFF 0xC0, keeping enough room behind it for
    // the height at offset 5 and the width at offset 7.
    std::size_t sof = 2;
    while (sof + 9 < file.size() && !(file[sof] == 0xFF && file[sof + 1] == 0xC0))
        ++sof;
    ASSERT_LT(sof + 9, file.size());
    // Height then width, big-endian, after length and precision.
    for (std::size_t at : {sof + 5, sof + 7}) {
        // 10000 is 0x2710, stored as 0x27 then 0x10.
        file[at] = 10000 >> 8;
        file[at + 1] = 10000 & 0xFF;
    }
    const std::string path = dir.write("huge.jpg", file);
    EXPECT_EQ(testing::catch_fatal([&] { load_jpeg(path.c_str()); }), "JPEG image too large: 10000x10000");
}

TEST(JpegFiles, ReadsThroughTheLibrary)
{
    SKIP_WITHOUT_JPEG_DATA();
    testing::scratch_dir dir;
    const bytes file = testing::read_file(in_dir("tower.jpg"));
    // The padding member comes first so that the picture does not start at the front of the
    // archive data; reads must be relative to the member. The upper-case name below shows that
    // lookup ignores case.
    use_library(dir.write("lib.dat", testing::build_archive({{"padding.bin", bytes(40000, 1)}, {"tower.jpg", file}})).c_str());
    auto picture = load_jpeg("TOWER.JPG");
    expect_same_pixels(*picture, decode_reference(file), picture->height, "from the library");
    EXPECT_EQ(testing::catch_fatal([] { load_jpeg("other.jpg"); }), "File not found in library: other.jpg");
    // The filesystem pointer is global, and later tests open disk paths through it.
    current_filesystem = &disk_filesystem;
}

}  // namespace
}  // namespace tarlo
