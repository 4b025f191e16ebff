// What the core prints, as the Shift_JIS bytes a user's terminal receives,
// written out independently of the code's own literals.
#pragma once

#include <string>

namespace test {

inline std::string from_hex(const char* hex) {
    std::string bytes;
    for (const char* p = hex; p[0] && p[1]; p += 2) bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    return bytes;
}

namespace expected {
// "mbrola.dllをロードできません"
const std::string cannot_load = from_hex("0a6d62726f6c612e646c6c82f0838d815b836882c582ab82dc82b982f10a");
// "入力ファイルを開けません"
const std::string cannot_open_input = from_hex("0a93fc97cd837483408343838b82f08a4a82af82dc82b982f10a");
// "入力ファイルを読めません"
const std::string cannot_read_input = from_hex("0a93fc97cd837483408343838b82f093c782df82dc82b982f10a");
// "出力ファイルを開けません"
const std::string cannot_open_output = from_hex("0a8f6f97cd837483408343838b82f08a4a82af82dc82b982f10a");
// "出力ファイルに書き込めません"
const std::string cannot_write_output = from_hex("0a8f6f97cd837483408343838b82c98f9182ab8d9e82df82dc82b982f10a");
// "データベース <name> を見つけられません"
inline std::string database_not_found(const std::string& name) {
    return from_hex("0a8366815b835e8378815b835820") + name + from_hex("2082f08ca982c282af82e782ea82dc82b982f10a");
}
// "Mbrola エラー:" and the synthesizer's text, with no line feed after it
inline std::string synthesis_error(const std::string& text) {
    return from_hex("0a4d62726f6c612083478389815b3a0a") + text;
}
}  // namespace expected

}  // namespace test
