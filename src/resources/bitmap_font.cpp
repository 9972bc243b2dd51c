/*
 * Cuts a font picture into glyph sprites and draws text with them. The constructor scans columns
 * from left to right, and each run of non-empty columns becomes the sprite for the next character
 * of the set. Drawing uses a character's position in the set as its glyph index, so both must keep
 * the same order.
 */
#include "resources/bitmap_font.h"

#include <algorithm>
#include <cstring>

#include "core/fatal.h"

namespace tarlo {

namespace {

bool column_empty(const image32& picture, int x)
{
    for (int y = 0; y < picture.height; ++y)
        if (picture.row32(y)[x] != empty_pixel)
            return false;
    return true;
}

}  // namespace

bitmap_font::bitmap_font(const image32& picture, const char* charset)
    : charset_(charset), line_height_(picture.height)
{
    const std::size_t count = std::strlen(charset);
    glyphs_.reserve(count);
    int col = 0;
    for (std::size_t i = 0; i < count; ++i) {
        while (col < picture.width && column_empty(picture, col))
            ++col;
        if (col >= picture.width)
            fatal("Font bitmap has too few characters!");
        const int first = col;
        while (col < picture.width && !column_empty(picture, col))
            ++col;
        // The last glyph needs an empty column after it too.
        if (col >= picture.width)
            fatal("Font bitmap has too few characters!");
        // The view keeps the picture's row pitch, so its narrow rows step through the full
        // picture.
        const image32 view(col - first, picture.height, picture.row32(0) + first, picture.bytes_per_row);
        glyphs_.push_back(std::make_unique<rle_sprite>(view));
    }
}

void bitmap_font::draw(image32& target, const char* text, int x, int y) const
{
    int px = x;
    int py = y;
    for (const char* p = text; *p != '\0'; ++p) {
        const char ch = *p;
        if (ch == ' ') {
            px += space_width_;
            continue;
        }
        if (ch == '\n') {
            py += line_height_;
            px = x;
            continue;
        }
        const char* found = std::strchr(charset_, ch);
        if (found == nullptr)
            continue;
        const rle_sprite& g = *glyphs_[std::size_t(found - charset_)];
        if (px + g.width > 0)
            g.draw(target, px, py, 1.0f);
        // A width of 5 and spacing of 2 advance 7; a negative spacing larger than the width leaves
        // the pen in place.
        px = std::max(px, px + g.width + spacing_);
        if (px >= target.width) {
            // Stops one short of the line feed, so the loop's own increment lands on it.
            while (p[1] != '\0' && p[1] != '\n')
                ++p;
        }
    }
}

}  // namespace tarlo
