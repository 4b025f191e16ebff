// Japanese text in, pho text out: the front-end as one call, for the
// module and the tests.
#pragma once

#include <string>
#include <vector>

#include "convert/wav_output.h"
#include "frontend/dictionary.h"
#include "frontend/mora.h"
#include "frontend/prosody.h"

namespace murlane {
namespace frontend {

// The slowest and fastest rates taken, the lowest and highest ratios of a
// voice's register, and the widest ratio of its range (0: a monotone).
constexpr double slowest_rate = 0.25;
constexpr double fastest_rate = 4.0;
constexpr double lowest_pitch = 0.25;
constexpr double highest_pitch = 4.0;
constexpr double widest_range = 4.0;

// Whether the settings' rate, pitch and range are within those bounds
// (false for NaN); else the reason in `error`.
bool settings_in_range(const speech_settings& settings, std::string& error);

// The phone set for a voice, by its file's name: jp2's for a name with
// "jp2" in it (jp2, ja-jp2.voice), else jp1's (jp1, jp3, ja.voice).
phone_set phone_set_for(const char* voice_path);

// The sentences of `text` (UTF-8), through every stage before prosody
// (word.h lists them). Kana-only text may mark a phrase's nucleus with '
// after its mora and phrase boundaries with /; text without marks is cut
// by `analyser`, else by the process's dictionary when there is one.
// Throws reading_error: for text that is not UTF-8, empty or without
// speech, for a character it cannot read (named, with its position), and
// for kanji when the dictionary cannot be opened (naming the packages to
// install).
std::vector<sentence> read_text(const std::string& text, analyser* analyser = nullptr);

// The error a call ends with when the caller's interrupt check
// (platform/interrupt.h) asked it to end.
extern const char* const interrupted_message;

// The phone set and register of a voice, by its path (null: the default
// voice): its pitch line for a murlane voice (or its base's), the library's
// own default pitch for a database of the real library (its sample rate
// over its analysis period), else a table of the known voices by name.
speech_settings settings_for_voice(const char* voice_path);

// True with the pho text of `text` (UTF-8) in `pho`; false with the reason
// in `error`. Throws nothing of its own, and is not noexcept: a thread that
// is ended while it reads (a daemon thread of an interpreter that exits,
// taking the interpreter lock back to ask for Ctrl-C) unwinds through it.
bool text_to_pho(const std::string& text, const speech_settings& settings, std::string& pho,
                 std::string& error);

// The same into memory the caller grows (`pho.size` is set to the text's
// length), so that a caller can make its result in place, with no copy.
bool text_to_pho(const std::string& text, const speech_settings& settings, memory_output& pho, std::string& error);

// The same for a real voice of phone set `set`: jp1's register, or for jp2
// murlane's.
bool text_to_pho(const std::string& text, phone_set set, double rate, std::string& pho, std::string& error);

// True with the reading of `text` in `reading`: katakana with the marks
// that text may carry (marked_kana.h); false with the reason in `error`,
// as text_to_pho gives it; throws as text_to_pho does.
bool text_to_reading(const std::string& text, std::string& reading, std::string& error);

}  // namespace frontend
}  // namespace murlane
