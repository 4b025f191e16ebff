// Turns one phoneme text into one WAV: file to file, or memory to memory.
// One call at a time per process: a call from another thread waits for the
// one in progress (convert/runtime.h).
#pragma once

#include <cstddef>

#include "convert/failure.h"
#include "convert/wav_output.h"

namespace murlane {

// A line of the input that begins with this ends a segment and is dropped.
constexpr char segment_separator[] = ";kuten";

// What a conversion scales its input by, as the real synthesizer's own
// program does with -t and -f: every duration by `time`, every pitch by
// `pitch`. Each run is told them as the library's own commands, ";; T="
// and ";; F=", which a later such line of the input overrides.
struct speech_ratios {
    float time = 1;
    float pitch = 1;
};

// Loads the synthesizer library, cuts the phoneme file at lines that begin
// with ";kuten", synthesizes each segment in a run of its own with the voice
// `database` and the `volume` ratio, straight from the file, and writes all
// samples to one 16-bit mono WAV file. Returns true on success. A failure
// prints at most one message on standard error; the output then keeps its
// placeholder header and the samples written so far. A voice that changes
// during the call, or speaks another rate, fails it. Every file and the
// library are released before it returns; no other file is made.
bool convert_file(const char* database, const char* input_path, const char* output_path,
                  float volume);

// The same, printing nothing: a failure is recorded in `why`.
bool convert_file(const char* database, const char* input_path, const char* output_path,
                  float volume, failure& why, speech_ratios ratios = speech_ratios());

// The same, written the way the command writes: to a new file beside the
// output, renamed over it only once complete, so that a failure leaves the
// old file, or none, and no new one. An output that is a link, a FIFO or a
// device is written in place, as convert_file() does.
bool convert_file_replacing(const char* database, const char* input_path, const char* output_path,
                            float volume, failure& why, speech_ratios ratios = speech_ratios());

// The same conversion of the `size` bytes at `pho`, with the WAV made in
// `output`: byte for byte what convert_file writes for a file holding them.
// No file is opened.
bool convert_memory(const char* database, const char* pho, std::size_t size, memory_output& output,
                    float volume, failure& why, speech_ratios ratios = speech_ratios());

}  // namespace murlane
