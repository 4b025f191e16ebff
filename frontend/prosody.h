// Sentences into pho text: the voice's phone names, each phone's duration
// (timing.h) and pitch (intonation.h).
#pragma once

#include <string>
#include <vector>

#include "frontend/intonation.h"
#include "frontend/mora.h"
#include "frontend/timing.h"

namespace murlane {
namespace frontend {

// How to speak: the voice's phone set and register, and the rate (2: twice
// as fast). A voice of the real library has only the diphones it recorded:
// for jp1 (and jp3, which shares its phones) the sequences it lacks are
// rewritten (jp1_diphones.h); murlane's own voices speak every sequence.
struct speech_settings {
    phone_set set = phone_set::jp1;
    double rate = 1;
    voice_register voice;
    bool recorded_diphones_only = true;
};

// The pho text of `sentences`, a ";kuten" line between two sentences,
// appended to `out` (which a caller keeps from piece to piece, its memory
// with it).
void speak(const std::vector<sentence>& sentences, const speech_settings& settings, std::string& out);

}  // namespace frontend
}  // namespace murlane
