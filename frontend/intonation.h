// Each mora's pitch: the pitch stage of prosody.
#pragma once

#include <vector>

#include "frontend/timing.h"

namespace murlane {
namespace frontend {

// A voice's register and how a caller moves it.
struct voice_register {
    double base_hz = 120;  // the voice's own default pitch
    double pitch = 1;      // a ratio of the whole register
    double range = 1;      // a ratio of the excursions above its floor
};

// A pitch target: `hz` at `ms` from the sentence's start.
struct pitch_knot {
    double ms;
    double hz;
};

// The targets of one sentence, in time order, for its morae and their
// timed phones; a question ends rising.
std::vector<pitch_knot> intonation(const std::vector<placed_mora>& morae, const std::vector<phone>& phones,
                                   bool question, const voice_register& voice);

// The pitch at `ms`, between the knots; `from` is where the last call
// stopped, so that a walk forward through the sentence costs one pass.
double pitch_at(const std::vector<pitch_knot>& knots, double ms, std::size_t& from);

}  // namespace frontend
}  // namespace murlane
