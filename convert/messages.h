// The messages printed on standard error, each in two encodings: Shift_JIS
// (code page 932) bytes, and the same text in UTF-8 for terminals that are
// not Shift_JIS. Each begins with a line feed. Beside each, the reason as a
// caller that raises tells it with the file's name: in English, and in
// Japanese (UTF-8).
#pragma once

#include "platform/platform.h"

namespace murlane {
namespace message {

// What a message's %s stands for, when it has one.
enum class argument { none, database, library_text };

struct text {
    const char* shift_jis;
    const char* utf8;
    const char* english;
    const char* japanese;
    argument takes = argument::none;
};

// The encoding the user's terminal reads, asked at each message.
inline const char* localized(const text& message) {
    return platform::calls.messages_in_shift_jis() ? message.shift_jis : message.utf8;
}

// Cannot load mbrola.dll (the same name on every platform).
constexpr text cannot_load_library = {
    "\nmbrola.dll\x82\xf0\x83\x8d\x81[\x83h\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n",
    "\nmbrola.dllをロードできません\n",
    "cannot load the synthesizer library", "シンセサイザのライブラリをロードできません"};

// Cannot open the input file.
constexpr text cannot_open_input = {
    "\n\x93\xfc\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1\n",
    "\n入力ファイルを開けません\n",
    "cannot open the input file", "入力ファイルを開けません"};

// Cannot read the input file.
constexpr text cannot_read_input = {
    "\n\x93\xfc\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n",
    "\n入力ファイルを読めません\n",
    "cannot read the input file", "入力ファイルを読めません"};

// Cannot open the output file.
constexpr text cannot_open_output = {
    "\n\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1\n",
    "\n出力ファイルを開けません\n",
    "cannot open the output file", "出力ファイルを開けません"};

// Cannot write the output file.
constexpr text cannot_write_output = {
    "\n\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\n",
    "\n出力ファイルに書き込めません\n",
    "cannot write the output file", "出力ファイルに書き込めません"};

// The database %s cannot be found.
constexpr text database_not_found = {
    "\n\x83" "f\x81[\x83^\x83x\x81[\x83X %s \x82\xf0\x8c\xa9\x82\xc2\x82\xaf\x82\xe7\x82\xea\x82\xdc"
    "\x82\xb9\x82\xf1\n",
    "\nデータベース %s を見つけられません\n",
    "cannot open the voice", "データベースを開けません", argument::database};

// "Mbrola error:" followed by the synthesizer's own text.
constexpr text synthesis_error = {"\nMbrola \x83G\x83\x89\x81[:\n%s", "\nMbrola エラー:\n%s",
    "synthesis failed", "合成できません", argument::library_text};

// Another conversion is writing the output that is to be replaced. Only a
// caller that raises replaces; convert says it cannot open the output.
constexpr text output_in_use = {cannot_open_output.shift_jis, cannot_open_output.utf8, "the output is in use",
                                "出力ファイルは使用中です"};

// No memory for the conversion or its WAV: convert prints nothing for it.
constexpr text out_of_memory = {nullptr, nullptr, "not enough memory", "メモリが足りません"};

// murlane's own text for synthesis_error, when the synthesizer refuses a
// line again although a drain found nothing more to read.
constexpr text synthesizer_stuck = {"the synthesizer takes no more input\n",
                                    "the synthesizer takes no more input\n",
    "the synthesizer takes no more input", "the synthesizer takes no more input"};

// murlane's own text for synthesis_error, with the voice's path, when the
// voice is no longer the file the call began with, or speaks at another
// rate: one WAV holds one voice.
constexpr text voice_changed = {"the voice %s changed during the conversion\n",
                                "the voice %s changed during the conversion\n",
                                "the voice changed during the conversion",
                                "the voice changed during the conversion", argument::database};

// murlane's own text for synthesis_error, when the synthesizer says it
// placed more samples than the buffer it was given holds.
constexpr text synthesizer_overran = {"the synthesizer returned more samples than asked for\n",
                                      "the synthesizer returned more samples than asked for\n",
                                      "the synthesizer returned more samples than asked for",
                                      "the synthesizer returned more samples than asked for"};

}  // namespace message
}  // namespace murlane
