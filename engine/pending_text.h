// The text written but not yet spoken: its phones and pitch points in
// fixed rings, the running time, and the ratios the text has set. A phone
// is handed out once nothing written later can change how it sounds, so
// the speech never depends on how the text was cut between reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/articulation.h"
#include "engine/pho_line.h"
#include "engine/voice.h"

namespace murlane {
namespace engine {

// A phone handed out to be spoken, placed in samples since the run began.
struct phone_to_speak {
    phone_in_context context;
    std::int64_t start, end;
    std::uint32_t utterance;
    float default_hz;  // the pitch where its utterance gives none
};

class pending_text {
public:
    // A new run with `v`, which must outlive it.
    void clear(const voice& v);
    // Drops what waits but keeps the running time, so later text follows on.
    void drop();

    enum class outcome { stored, full, fault };
    // A piece of pho text, a line or part of one: the line is taken once a
    // piece ends it with a line feed. `full` when the line does not fit
    // until more is spoken (nothing is kept of that piece then); `fault`
    // with a text naming the line in `error`.
    outcome write(const char* piece, char* error, std::size_t error_size);
    // The utterance ends after what has been written, a line without its
    // line feed included; the outcomes are write()'s.
    outcome flush(char* error, std::size_t error_size);

    // The next phone of some length that may be spoken; false if none yet.
    bool next_phone(phone_to_speak& out);
    // The pitch at `sample` within `phone`, from its utterance's points.
    double pitch_at(double sample, const phone_to_speak& phone);

private:
    struct queued_phone {
        int phone;
        std::int64_t start, end;
        std::uint32_t utterance;
        float default_hz;
    };
    struct pitch_point {
        double sample;
        float hz;
        std::uint32_t utterance;
    };

    outcome take_line(char* error, std::size_t error_size);
    void end_utterance();
    outcome enqueue(const pho_line& line);
    void add_point(double sample, float hz);
    const pitch_point* last_point() const;
    void drop_points_before(double sample, std::uint32_t utterance);
    bool speakable(std::uint64_t index) const;
    bool is_geminate(std::uint64_t index) const;
    const phone& sound_of(std::uint64_t index) const;

    const voice* voice_ = nullptr;
    pho_line_pieces pieces_;
    std::int64_t line_ = 0;  // lines taken in this run
    double time_ms_ = 0;
    double time_ratio_ = 1;
    double pitch_ratio_ = 1;
    std::uint32_t utterance_ = 0;

    static constexpr std::uint64_t phone_capacity = 256;
    static constexpr std::uint64_t pitch_capacity = 1024;
    // Phones that may wait for a later pitch point; one more and a point
    // holding the pitch known is added before it, so that a long text
    // without pitch still fits (the real library does alike).
    static constexpr std::uint64_t max_waiting_for_pitch = 250;
    static_assert(max_waiting_for_pitch + 2 + max_parts <= phone_capacity,
                  "after a drain, a line always fits beside the phones still waiting");
    std::array<queued_phone, phone_capacity> phones_;
    std::uint64_t phone_head_ = 0, phone_tail_ = 0;
    std::uint64_t final_to_ = 0;    // phones before this index are final
    std::uint64_t pitched_to_ = 0;  // and these end at or before a pitch point
    std::array<pitch_point, pitch_capacity> points_;
    std::uint64_t point_head_ = 0, point_tail_ = 0;

    // The last phone of some length handed out: the next one's left
    // neighbour, if it belongs to the same utterance.
    neighbour spoken_{nullptr, 0};
    std::uint32_t spoken_utterance_ = 0;
};

}  // namespace engine
}  // namespace murlane
