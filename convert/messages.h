// The messages printed on standard error, as Shift_JIS (code page 932)
// bytes. Each begins with a line feed.
#pragma once

namespace murlane {
namespace message {

// "mbrola.dllをロードできません": cannot load mbrola.dll (on every platform).
constexpr char cannot_load_library[] =
    "\nmbrola.dll\x82\xf0\x83\x8d\x81[\x83h\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

// "入力ファイルを開けません": cannot open the input file.
constexpr char cannot_open_input[] =
    "\n\x93\xfc\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1\n";

// "入力ファイルを読めません": cannot read the input file.
constexpr char cannot_read_input[] =
    "\n\x93\xfc\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";

// "出力ファイルを開けません": cannot open the output file.
constexpr char cannot_open_output[] =
    "\n\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1\n";

// "出力ファイルに書き込めません": cannot write the output file.
constexpr char cannot_write_output[] =
    "\n\x8fo\x97\xcd\x83t\x83@\x83" "C\x83\x8b\x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9"
    "\x82\xf1\n";

// "データベース %s を見つけられません": the database %s cannot be found.
constexpr char database_not_found[] =
    "\n\x83" "f\x81[\x83^\x83x\x81[\x83X %s \x82\xf0\x8c\xa9\x82\xc2\x82\xaf\x82\xe7\x82\xea\x82\xdc"
    "\x82\xb9\x82\xf1\n";

// "Mbrola エラー:" followed by the synthesizer's own text.
constexpr char synthesis_error[] = "\nMbrola \x83G\x83\x89\x81[:\n%s";

}  // namespace message
}  // namespace murlane
