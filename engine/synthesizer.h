// One synthesis run: a voice, the text waiting to be spoken, and the
// articulation and sample loop that speak it, rendered on demand into the
// caller's buffer.
#pragma once

#include <array>
#include <cstdint>

#include "engine/articulation.h"
#include "engine/pending_text.h"
#include "engine/sample_loop.h"
#include "engine/voice.h"
#include "engine/voice_cache.h"

namespace murlane {
namespace engine {

constexpr char version[] = "murlane-engine 0.1.0";

class synthesizer {
public:
    // Renders on `path`: the fastest this processor has, unless a test
    // compares another.
    explicit synthesizer(sample_path path = fastest_path()) : samples_(path) {}

    // init_MBR: loads the voice and starts a run. False when the voice
    // cannot be used; error_text() says why.
    bool open(const char* voice_path);
    void close();
    bool is_open() const { return open_; }

    // One line of pho text. As the real library does, returns the line's
    // length (at least 1) once it is stored, 0 when it does not fit until
    // more samples are read (pass it again then), -1 after an error.
    int write(const char* line);
    // Everything written so far may be rendered; the utterance ends.
    // Returns what write() would for a flush line.
    int flush();
    // Up to `count` samples: how many were placed, 0 when more text or a
    // flush is needed, -1 after an error.
    int read(short* out, int count);
    // Drops the text not yet rendered and any error; keeps the voice.
    void reset();

    void set_volume(float ratio);
    float volume() const { return volume_; }
    bool failed() const { return failed_; }
    const char* error_text() const { return error_.data(); }
    const voice& current_voice() const { return voice_; }

    // The path of the base the voice at `path` names (empty: none), read as
    // open() reads it, so the next open() finds the voice kept; the run's
    // own voice stays as it is. False when the voice cannot be read.
    bool voice_base(const char* path, voice_path& base);

    // In a child forked while another thread was in here: the run is over,
    // and the kept voice may be half written.
    void after_fork() {
        open_ = false;
        voices_.forget();
    }

private:
    void clear_run();
    bool fail();
    int result_of(pending_text::outcome taken, int stored);
    bool begin_phone();
    int begin_frame();

    bool open_ = false;
    voice_cache voices_;
    voice voice_;
    voice probe_;  // what voice_base() reads into
    std::array<char, 200> error_{};
    bool failed_ = false;
    float volume_ = 1;

    pending_text text_;
    articulation articulation_;
    sample_loop samples_;

    // The phone being spoken, how far it is rendered, and the frame
    // rendered last, of which `frame_used_` samples were read.
    static constexpr int frame_length = 64;  // samples between parameter updates
    static_assert(frame_length == sample_loop::block, "a frame is one pass, a quiet one delayed in bulk");
    phone_to_speak phone_{};
    std::int64_t cursor_ = 0;
    std::array<short, frame_length> frame_{};
    int frame_used_ = 0, frame_filled_ = 0;
    // The targets at the end of the last frame, where the next one of the
    // same phone starts: worked out once for both (only the levels, in the
    // first of two frames that share a glide).
    targets frame_end_{};
    double frame_end_f0_ = 0;
    // Where the filters' glide ends, and its samples after this frame's.
    targets glide_to_{};
    int glide_left_ = 0;
};

}  // namespace engine
}  // namespace murlane
