// Conversion of XRGB32 images into the display's pixel layouts.
//
// `find_converter` looks up the static table of seven converters, all from
// XRGB32 (copy, XBGR32, RGBX32, BGRX32, RGB24, RGB565, XRGB1555), first match
// wins, layouts compared by value. Each converter's row routine exists twice,
// a plain one and an SSE2 one giving the same bytes; `select_converters`
// chooses the variant `find_converter` hands out, once at start-up. RGB24 has
// a third, SSSE3 byte-shuffle routine, which the SIMD table holds instead of
// the SSE2 one when the processor has SSSE3 (checked once, on first use).
//
// Row routines take (destination, source, pixel count), read 32-bit source
// pixels and write the target's pixels little-endian; neither address needs
// any alignment. Reductions to 5 and 6 bits truncate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pixel_layout.h"
#include "core/simd_level.h"
#include "resources/image.h"

namespace tarlo {

using row_routine = void (*)(void* destination, const void* source, std::size_t count);

struct image_converter {
    const pixel_layout* source;
    const pixel_layout* target;
    row_routine routine;

    // Converts every pixel of source into target, which must have the same
    // size (fatal "different image sizes in image_converter::convert()"
    // otherwise). One routine call covers the whole image when both are
    // stored without gaps between rows, else one call per row, each image
    // walking its own stride (negative strides included). The target may be
    // a view of memory it does not own.
    void convert(const image& source, image& target) const;
};

// The first converter for the pair, or null when there is none.
const image_converter* find_converter(const pixel_layout* source, const pixel_layout* target);
// The same lookup in the table of one variant (simd: the SSE2 routines).
const image_converter* find_converter(const pixel_layout* source, const pixel_layout* target, bool simd);

const image_converter* find_converter(const pixel_layout* source, const pixel_layout* target,
                                      platform::simd_level level);

// The seven converters of one variant, in lookup order.
std::span<const image_converter> converter_table(bool simd);
// The seven at `level` (lowered to what the processor runs): each row takes
// its nearest routine at or below the level.
std::span<const image_converter> converter_table(platform::simd_level level);

// Makes find_converter hand out the routines of `level`; returns the widest
// column any of them came from.
platform::simd_level resolve_converters(platform::simd_level level);

// Every RGB24 row routine by name, so tests and benchmarks can reach the ones
// the table does not hold; null where the build or the processor lacks it.
enum class rgb24_variant { plain, sse2, ssse3 };
row_routine rgb24_routine(rgb24_variant variant);

// Makes find_converter hand out the SSE2 routines (true) or the plain ones
// (false, the state before any call). Where SSE2 is not available both
// variants are the plain routines.
void select_converters(bool simd);

// An image over memory of any format, owned by someone else: the converter's
// view of a locked display buffer or of a file buffer.
class image_view : public image {
public:
    image_view(int width, int height, const pixel_format* format, void* pixels, std::int32_t bytes_per_row)
        : image(width, height, format, pixels, bytes_per_row)
    {
    }
};

}  // namespace tarlo
