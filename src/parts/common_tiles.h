// Scrolling strips whose tiles are spaced apart from their own size.
//
// A strip repeats one picture every `step` pixels along an axis while the
// picture itself is `extent` pixels long: step < extent makes neighbouring
// copies overlap, step > extent leaves gaps between them. (Equal step and
// extent is `for_each_tile` in parts/common.h.)
//
// Plain integer computation; nothing allocates.
#pragma once

namespace tarlo {

// First tile position of a strip scrolled by `offset` pixels: offset modulo
// the step (remainder with the sign of the offset), then moved back by whole
// steps until the tile ends at or before 0 (position + extent <= 0). That
// first tile is therefore wholly outside the view; the next one reaches in.
// Steps of 1 or less count as 1, so a degenerate strip cannot stall.
int first_spaced_tile(int offset, int step, int extent);

// Calls draw(position) for every tile from first_spaced_tile on, stepping by
// `step`, while the position is before view_length.
template <class Draw>
void for_each_spaced_tile(int offset, int step, int extent, int view_length, Draw draw)
{
    const int d = step <= 1 ? 1 : step;
    for (int p = first_spaced_tile(offset, d, extent); p < view_length; p += d)
        draw(p);
}

}  // namespace tarlo
