/*
 * Runs the external jp1 program on a list of pho lines and hands back the samples it spoke. The
 * lines go into a temporary pho file, the program turns that into a WAV file, and the samples are
 * read from its data chunk before both files are removed.
 */
#include "tests/engine/jp1.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace engine_test {

bool jp1_available() { return std::strlen(JP1_PROGRAM) > 0; }

namespace {

// The samples of a 16-bit mono WAV file: its data chunk, wherever it sits.
std::vector<short> wav_samples(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<short> samples;
    // The chunks start after the 12-byte RIFF header, and each needs 8 bytes for its id and size.
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        std::uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (bytes.compare(at, 4, "data") == 0) {
            // A size larger than what is left of the file is cut down, so the copy stays inside
            // the bytes read.
            size = static_cast<std::uint32_t>(std::min<std::size_t>(size, bytes.size() - at - 8));
            samples.resize(size / 2);
            std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
            break;
        }
        // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

}  // namespace

std::vector<short> jp1_speaks(const std::vector<std::string>& lines) {
    if (!jp1_available()) return {};
    // Named after the test, so that tests run side by side never share one.
    static int calls = 0;
    // Null when no test is running, as when the cue table is printed.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "jp1";
    for (char& c : name)
        if (c == '/') c = '_';
    const std::string base = std::string(JP1_WORK_DIR) + "/" + name + "." + std::to_string(++calls);
    {
        std::ofstream pho(base + ".pho", std::ios::binary);
        for (const std::string& line : lines) pho << line << "\n";
    }
    const std::string command = "\"" + std::string(JP1_PROGRAM) + "\" \"" + JP1_VOICE + "\" \"" + base + ".pho\" \"" +
                                base + ".wav\"";
    EXPECT_EQ(0, std::system(command.c_str())) << command;
    std::vector<short> samples = wav_samples(base + ".wav");
    std::remove((base + ".pho").c_str());
    std::remove((base + ".wav").c_str());
    return samples;
}

}  // namespace engine_test
