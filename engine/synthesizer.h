// The engine's whole state: the voice, the text waiting to be spoken, and
// the formant synthesizer that speaks it, rendered on demand into the
// caller's buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/dsp.h"
#include "engine/pho_line.h"
#include "engine/voice.h"

namespace murlane {
namespace engine {

constexpr char version[] = "murlane-engine 0.1.0";

class synthesizer {
public:
    // init_MBR: loads the voice and starts a run. False when the voice
    // cannot be used; error_text() says why.
    bool open(const char* voice_path);
    void close();
    bool is_open() const { return open_; }

    // One line of pho text. Returns 1 while more text is needed before any
    // sample can be rendered, 0 once samples are ready, -1 after an error.
    int write(const char* line);
    // Everything written so far may be rendered; the utterance ends.
    void flush();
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

private:
    struct queued_phone {
        int phone;
        std::int64_t start, end;  // samples since the run began
        std::uint32_t utterance;
    };
    struct pitch_point {
        double sample;
        float hz;
        std::uint32_t utterance;
    };
    // What a sample's synthesis needs from the text around it.
    struct frame_targets {
        std::array<float, 3> f, b;
        float av, af, ah, fn, bn, nasal;
    };
    struct neighbour {
        const phone* p;  // null at an utterance's edge
        double duration_ms;
    };

    void clear_run();
    void fail(const char* what);
    bool enqueue(const pho_line& line);
    bool renderable(std::uint64_t index) const;
    bool ready() const;
    bool begin_phone();
    void begin_frame();
    frame_targets targets_at(double t_ms) const;
    double pitch_at(double sample);

    bool open_ = false;
    voice voice_;
    std::array<char, 200> error_{};
    bool failed_ = false;
    int line_ = 0;
    double time_ms_ = 0;
    double time_ratio_ = 1;
    double pitch_ratio_ = 1;
    float volume_ = 1;
    std::uint32_t utterance_ = 0;

    // Text waiting to be rendered, in fixed rings: a phone is rendered once
    // its right neighbour and the next pitch point are known, or a flush
    // says nothing more will come. A full ring renders what it holds.
    static constexpr std::uint64_t phone_capacity = 256;
    static constexpr std::uint64_t pitch_capacity = 1024;
    std::array<queued_phone, phone_capacity> phones_;
    std::uint64_t phone_head_ = 0, phone_tail_ = 0;
    std::uint64_t final_to_ = 0;  // phones before this index are final
    std::array<pitch_point, pitch_capacity> points_;
    std::uint64_t point_head_ = 0, point_tail_ = 0;

    // The phone being rendered.
    bool in_phone_ = false;
    const phone* current_ = nullptr;
    neighbour prev_{nullptr, 0}, next_{nullptr, 0};
    bool ends_utterance_ = false;
    std::uint32_t current_utterance_ = 0;
    double duration_ms_ = 0;
    std::int64_t start_ = 0, end_ = 0, cursor_ = 0;
    int frame_left_ = 0;

    // The synthesizer proper, and the per-sample steps of the current frame.
    glottal_source glottis_;
    noise_source noise_;
    antiresonator nasal_zero_;
    resonator nasal_pole_;
    std::array<resonator, 5> cascade_;
    // Two alike in cascade: noise falling off steeply on both sides.
    std::array<resonator, 2> frication_;
    float av_ = 0, af_ = 0, ah_ = 0;
    float av_step_ = 0, af_step_ = 0, ah_step_ = 0;
    double phase_increment_ = 0, phase_step_ = 0;
};

}  // namespace engine
}  // namespace murlane
