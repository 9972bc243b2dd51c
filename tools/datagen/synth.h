// Sample synthesis for the show's music: drums, bass, pads, leads and plucks,
// computed from formulas (no recorded sound), deterministic for a given build.
//
// Every instrument is tuned to the same playback rate: with relative note 24
// and finetune 2 the tracker plays C-4 at `c4_rate` samples per second, and
// the pitched loops hold an exact whole number of 128-sample cycles, so C-4
// sounds as 261.6 Hz without a click at the loop seam.
#pragma once

#include <cstdint>
#include <vector>

#include "xm_writer.h"

namespace tarlo::datagen {

inline constexpr std::int8_t synth_relative_note = 24;
inline constexpr std::int8_t synth_finetune = 2;
inline constexpr int synth_cycle = 128;  // samples per cycle of C-4
extern const double c4_rate;

// The instrument set in the module's instrument order (instrument 1 first).
enum class voice : std::uint8_t { kick = 1, snare, clap, closed_hat, open_hat, crash, bass, pad, lead, pluck, bell };

std::vector<xm_instrument> synthesize_instruments();

}  // namespace tarlo::datagen
