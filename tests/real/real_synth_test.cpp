// The core with the real synthesizer library, compared byte for byte with
// the library's own program run on each segment alone (by the
// real-synth-references step), the outputs joined.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "convert/convert_file.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::uint32_t u32_at(const std::string& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<std::size_t>(i)));
    return v;
}

struct wav {
    std::uint32_t rate = 0;
    std::string samples;
};

// The rate and the data chunk of a WAV file, wherever its chunks lie.
wav parse(const std::string& bytes) {
    wav out;
    for (std::size_t pos = 12; pos + 8 <= bytes.size();) {
        const std::string tag = bytes.substr(pos, 4);
        const std::uint32_t size = u32_at(bytes, pos + 4);
        if (tag == "fmt ") out.rate = u32_at(bytes, pos + 12);
        if (tag == "data") out.samples = bytes.substr(pos + 8, size);
        pos += 8 + size;
    }
    return out;
}

struct real_case {
    std::string name;
    float volume;
    int segments;
};

std::vector<real_case> cases() {
    std::ifstream in(fs::path(REAL_CASES) / "cases.txt");
    std::vector<real_case> out;
    for (real_case c; in >> c.name >> c.volume >> c.segments;) out.push_back(c);
    return out;
}

TEST(RealSynthesizer, SamplesAreTheProgramsJoined) {
    const std::vector<real_case> all = cases();
    ASSERT_FALSE(all.empty());
    // A folder of this run's own: other runs of this test may be at work.
    fs::path out_dir;
    for (unsigned n = std::random_device{}();; ++n) {
        out_dir = fs::temp_directory_path() / ("murlane-real-" + std::to_string(n));
        if (fs::create_directory(out_dir)) break;
    }
    for (const real_case& c : all) {
        SCOPED_TRACE(c.name);
        const fs::path out = out_dir / (c.name + ".wav");
        const std::string in = (fs::path(REAL_CASES) / (c.name + ".pho")).string();
        ASSERT_TRUE(murlane::convert_file(REAL_VOICE, in.c_str(), out.string().c_str(), c.volume));
        const wav mine = parse(read_file(out));
        wav expected;
        for (int k = 0; k < c.segments; ++k) {
            const wav part = parse(read_file(fs::path(REAL_REFERENCES) / (c.name + "." + std::to_string(k) + ".wav")));
            expected.rate = part.rate;
            expected.samples += part.samples;
        }
        EXPECT_EQ(expected.rate, mine.rate);
        ASSERT_FALSE(expected.samples.empty());
        EXPECT_EQ(expected.samples.size(), mine.samples.size());
        EXPECT_TRUE(expected.samples == mine.samples) << "samples differ";
    }
    fs::remove_all(out_dir);
}

}  // namespace
