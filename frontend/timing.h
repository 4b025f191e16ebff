// Each mora's phones and their durations: the timing stage of prosody.
#pragma once

#include <string>
#include <vector>

#include "frontend/mora.h"
#include "frontend/phone_name.h"

namespace murlane {
namespace frontend {

// The phone names of the real library's Japanese voices: jp1's (which jp3
// shares), or jp2's, which marks long vowels (o:), moraic nasals by place
// (N: m: n: n1: G:), devoiced vowels (u_0 i_0), the geminate Q apart from
// its consonant and the velar nasal G.
enum class phone_set { jp1, jp2 };

// A mora in its sentence.
struct placed_mora {
    mora m;
    int phrase = 0;       // in the sentence, 0-based
    int index = 0;        // in its phrase, 0-based
    int phrase_size = 0;  // in morae
    int accent = 0;       // of its phrase: the nucleus, 1-based; 0 for none
    boundary after = boundary::none;  // on the last mora of a phrase
    bool last = false;                // of its phrase
};

// The morae of `s`, each told its place; the second form writes them over
// `out`, whose memory a caller keeps from sentence to sentence.
std::vector<placed_mora> place_morae(const sentence& s);
void place_morae(const sentence& s, std::vector<placed_mora>& out);

// One line of the pho text: a phone, its duration, and the mora it is part
// of (an index into the sentence's morae; -1 for a pause).
struct phone {
    phone_name name;
    double ms = 0;
    int mora = -1;
};

// The phones of one sentence with their durations at `rate` (2: twice as
// fast). In jp1's set a geminate is a phone "Q" of its own, its closure,
// before its consonant; jp1_diphones.h joins the two where jp1 can.
std::vector<phone> time_sentence(const std::vector<placed_mora>& morae, phone_set set, double rate);
void time_sentence(const std::vector<placed_mora>& morae, phone_set set, double rate, std::vector<phone>& out);

// The silence after each kind of boundary, in ms at rate 1; `morae_before`
// counts the morae since the sentence's start or its last pause.
double pause_ms(boundary after, int morae_before);

}  // namespace frontend
}  // namespace murlane
