// Turns one phoneme file into one WAV file.
#pragma once

namespace murlane {

// Loads the synthesizer library, cuts the phoneme file at lines that begin
// with ";kuten", synthesizes each segment in a run of its own with the voice
// `database` and the `volume` ratio, and writes all samples to one 16-bit
// mono WAV file. Returns true on success. A failure prints at most one
// message on standard error; the output then keeps its placeholder header
// and the samples written so far. Every file, the library and the scratch
// file are released before it returns.
bool convert_file(const char* database, const char* input_path, const char* output_path,
                  float volume);

// For the host's fork handler, in the child of a fork made while another
// thread converted: closes the files that conversion held, writing and
// removing nothing, and forgets its library and run, which are the
// parent's, so that the child can convert.
void convert_after_fork_in_child();

}  // namespace murlane
