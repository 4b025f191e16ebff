// Sentences into pho text: the voice's phone names, each phone's duration
// and pitch.
#pragma once

#include <string>
#include <vector>

#include "frontend/mora.h"

namespace murlane {
namespace frontend {

// The phone names of the real library's Japanese voices: jp1's (which jp3
// shares), or jp2's, which marks long vowels (o:), moraic nasals by place
// (N: m: n: n1: G:), devoiced vowels (u_0 i_0), the geminate Q apart from
// its consonant and the velar nasal G.
enum class phone_set { jp1, jp2 };

// The pho text of `sentences`, a ";kuten" line between two sentences.
// `rate` speeds the speech up (2: twice as fast) or slows it down.
std::string speak(std::vector<sentence> sentences, phone_set set, double rate);

}  // namespace frontend
}  // namespace murlane
