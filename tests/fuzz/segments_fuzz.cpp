// Fuzzes the text-mode line reader and the segment cutter together: whole
// conversions of arbitrary input, in memory, with a synthesizer stand-in
// that keeps the lines each run is given. They must equal what a plain
// reading of the rules gives, byte for byte, both from a file and from
// memory, whose segments are read alike, straight from the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "convert/convert_file.h"
#include "platform/platform.h"
#include "mbrola_api/mbrola_api.h"
#include "tests/fuzz/memory_files.h"

namespace platform = murlane::platform;

namespace {

using runs = std::vector<std::vector<std::string>>;
runs seen;

// The synthesizer stand-in: only what the driver calls does anything.
int MURLANE_MBR_CALL init_stub(char*) {
    seen.emplace_back();
    return 0;
}
// Every line is stored, as its length says.
int MURLANE_MBR_CALL write_stub(char* line) {
    seen.back().push_back(line);
    return static_cast<int>(std::strlen(line));
}
int MURLANE_MBR_CALL flush_stub() { return 2; }  // "#\n"
int MURLANE_MBR_CALL rate_stub() { return 22050; }
int MURLANE_MBR_CALL read_stub(short*, int) { return 0; }
void MURLANE_MBR_CALL nothing() {}
int MURLANE_MBR_CALL error_text_stub(char* buffer, int) {
    buffer[0] = '\0';
    return 0;
}
void MURLANE_MBR_CALL volume_stub(float) {}

void* library_open(const char*) { return &seen; }
void* library_symbol(void*, const char* name) {
    const std::string n = name;
    if (n == "init_MBR") return reinterpret_cast<void*>(init_stub);
    if (n == "write_MBR") return reinterpret_cast<void*>(write_stub);
    if (n == "read_MBR") return reinterpret_cast<void*>(read_stub);
    if (n == "flush_MBR") return reinterpret_cast<void*>(flush_stub);
    if (n == "close_MBR") return reinterpret_cast<void*>(nothing);
    if (n == "getFreq_MBR") return reinterpret_cast<void*>(rate_stub);
    if (n == "lastErrorStr_MBR") return reinterpret_cast<void*>(error_text_stub);
    if (n == "setVolumeRatio_MBR") return reinterpret_cast<void*>(volume_stub);
    // An optional one the driver calls when it is there: absent here.
    if (n == "voiceFile_MBR") return nullptr;
    return reinterpret_cast<void*>(nothing);  // never called
}
int library_close(void*) { return 1; }
int library_path(void*, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "/memory/libmbrola.so");
    return 1;
}

// ---- The rules, read plainly ----

// Text mode: the data ends at a 0x1A; CR LF is LF.
std::string text_mode(const std::string& bytes) {
    const std::string data = bytes.substr(0, bytes.find('\x1a'));
    std::string out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n') continue;
        out += data[i];
    }
    return out;
}

struct piece {
    std::string text;
    bool hit_end;  // the read ran into the end of the data: the indicator is set
};

// fgets: at most `limit` bytes, stopping after a line feed.
std::vector<piece> pieces(const std::string& text, std::size_t limit) {
    std::vector<piece> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t n = 0;
        while (n < limit && at + n < text.size() && (n == 0 || text[at + n - 1] != '\n')) ++n;
        const bool ended_line = text[at + n - 1] == '\n';
        out.push_back({text.substr(at, n), !ended_line && n < limit});
        at += n;
    }
    return out;
}

runs expected_runs(const std::string& input) {
    runs out;
    bool eof = false;
    const std::vector<piece> input_pieces = pieces(text_mode(input), 1023);
    std::size_t next = 0;
    // A segment is copied until a separator or the end; the next one starts
    // unless the end-of-file indicator was set.
    do {
        std::string copied;
        for (;;) {
            if (next == input_pieces.size()) {
                eof = true;
                break;
            }
            const piece& p = input_pieces[next++];
            if (p.hit_end) eof = true;
            const std::string upto_nul = p.text.substr(0, p.text.find('\0'));
            if (upto_nul.size() >= 6 && upto_nul.compare(0, 6, ";kuten") == 0) break;
            copied += upto_nul;
        }
        std::vector<std::string> lines;
        for (const piece& p : pieces(text_mode(copied), 259)) lines.push_back(p.text);
        out.push_back(lines);
    } while (!eof);
    return out;
}

// The WAV made in memory, in a string that grows as the driver asks.
char* grow(void* context, std::size_t capacity) {
    std::string& wav = *static_cast<std::string*>(context);
    wav.resize(capacity);
    return &wav[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 20000) return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    platform::calls = platform::system_calls;
    platform::calls.library_open = library_open;
    platform::calls.library_symbol = library_symbol;
    platform::calls.library_close = library_close;
    platform::calls.library_path = library_path;
    fuzz::use_memory_files(input);
    seen.clear();

    if (!murlane::convert_file("voice", "/memory/input.pho", "/memory/out.wav", 1.0f)) std::abort();
    if (seen != expected_runs(input)) std::abort();
    // The input is untouched, the output one header.
    if (*fuzz::memory_file("/memory/input.pho") != input) std::abort();
    if (fuzz::memory_file("/memory/out.wav")->size() != 44) std::abort();

    const runs from_file = seen;
    seen.clear();
    std::string wav;
    murlane::memory_output output = {grow, &wav, 0};
    murlane::failure why;
    if (!murlane::convert_memory("voice", input.data(), input.size(), output, 1.0f, why)) std::abort();
    if (seen != from_file) std::abort();
    if (wav.substr(0, output.size) != *fuzz::memory_file("/memory/out.wav")) std::abort();
    return 0;
}
