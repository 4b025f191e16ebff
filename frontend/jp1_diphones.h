// Only what jp1 can speak: the real jp1 stops with a fatal error at a pair
// of phones it has no diphone for, so sequences it lacks become sequences
// it has.
#pragma once

#include <vector>

#include "frontend/timing.h"

namespace murlane {
namespace frontend {

// Whether jp1's database holds the diphone from `left` to `right` ("_" is
// the silence before and after speech).
bool jp1_has_diphone(const phone_name& left, const phone_name& right);

// Rewrites the phones of one sentence (as time_sentence gives them, each
// geminate a phone "Q" before its consonant) so that jp1 has a diphone for
// every pair, the silence before and after included, keeping the total
// duration: a geminate joins its consonant (Qk) where jp1 has that phone in
// its place, else its closure is a silence; ふ after u is hu, ウェ and ウォ
// are ue and uo, ツァ is tsua, テュ is chu, a leading ん starts from a
// short u; and the like.
void make_jp1_speakable(std::vector<phone>& phones);
// The same, working in `scratch`, whose memory a caller keeps from sentence
// to sentence (it is left holding what it was given, or anything).
void make_jp1_speakable(std::vector<phone>& phones, std::vector<phone>& scratch);

// For a voice with every diphone: each geminate joins its consonant where
// jp1 has a geminate phone of that consonant (Qk Qt Qp Qs QS Qts QtS Qd),
// else its closure is a silence.
void name_jp1_geminates(std::vector<phone>& phones);

}  // namespace frontend
}  // namespace murlane
