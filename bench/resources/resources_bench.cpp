/*
 * Measures clearing and blitting a 512x256 frame, and reading a library member in pieces of
 * different sizes. Each benchmark prepares its images or files first, so only the loop over state
 * is timed. The image benchmarks work in memory alone, while the library one writes temporary
 * files and changes the process's working directory until it ends.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "resources/filesystem.h"
#include "resources/image.h"
#include "resources/library.h"

namespace {

using namespace tarlo;

// The frame image of the show.
constexpr int frame_w = 512, frame_h = 256;

void clear_frame(benchmark::State& state)
{
    image32 frame(frame_w, frame_h);
    for (auto _ : state) {
        frame.clear(0x00102030u);
        // Makes the pixel pointer visible to the compiler's barrier, so ClobberMemory keeps the
        // writes from being dropped.
        benchmark::DoNotOptimize(frame.pixels);
        benchmark::ClobberMemory();
    }
    // iterations() is 64-bit and comes first, so the whole product is computed in 64 bits.
    state.SetBytesProcessed(state.iterations() * frame_w * frame_h * 4);
}
BENCHMARK(clear_frame);

void blit32_frame(benchmark::State& state)
{
    image32 frame(frame_w, frame_h), picture(frame_w, frame_h);
    picture.clear(0x00405060u);
    for (auto _ : state) {
        frame.blit(picture, 0, 0);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * frame_w * frame_h * 4);
}
BENCHMARK(blit32_frame);

void blit8_frame(benchmark::State& state)
{
    image32 frame(frame_w, frame_h);
    image8 picture(frame_w, frame_h);
    picture.palette.gradient(0, 0, 0, 255, 200, 100, 0, 256);
    // Each row uses all 256 palette indices twice, as only the low byte is kept: x = 300, y = 5
    // gives 297, stored as 41.
    for (int y = 0; y < frame_h; ++y)
        for (int x = 0; x < frame_w; ++x)
            picture.row(y)[x] = std::uint8_t(x ^ y);
    for (auto _ : state) {
        frame.blit(picture, 0, 0);
        benchmark::ClobberMemory();
    }
    // Counted in pixels because source and target pixels differ in size.
    state.SetItemsProcessed(state.iterations() * frame_w * frame_h);
}
BENCHMARK(blit8_frame);

// A whole 256 KiB member read back in pieces of state.range(0) bytes.
void library_read(benchmark::State& state)
{
    // The process id keeps two runs at the same time out of each other's directory.
    const std::string dir = (std::filesystem::temp_directory_path() / ("tarlo-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    // The files below are opened by relative name, so the old directory is saved here and restored
    // before the temporary one is removed.
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    {
        std::vector<char> data(256 * 1024, 'x');
        std::FILE* f = std::fopen("member.bin", "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
        dossystem source;
        // write_library is given source rather than a file name, so the member is opened through
        // source beforehand.
        source.close(source.open("member.bin", "rb"));
        write_library(source, "bench.dat", "", false);
    }
    libsystem lib("bench.dat");
    std::vector<std::uint8_t> buffer(std::size_t(state.range(0)));
    for (auto _ : state) {
        file_handle* f = lib.open("member.bin", "rb");
        // Reads until nothing is returned. Pieces of 4096 bytes take 64 reads plus a last empty
        // one; single bytes take 262,144 plus one. Opening and closing the member are timed too.
        while (lib.read(buffer.data(), 1, buffer.size(), f) > 0) {
        }
        lib.close(f);
    }
    state.SetBytesProcessed(state.iterations() * 256 * 1024);
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(library_read)->Arg(1)->Arg(4096)->Arg(32768);

}  // namespace
