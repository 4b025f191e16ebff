// The text written but not yet spoken: its phones and pitch points in
// fixed rings, the running time, and the ratios the text has set. A phone
// is handed out once nothing written later can change how it sounds.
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
};

class pending_text {
public:
    // A new run with `v`, which must outlive it.
    void clear(const voice& v);
    // Drops what waits but keeps the running time, so later text follows on.
    void drop();

    // One line of pho text. False on a fault, with its text (naming the
    // line) in `error`.
    bool write(const char* line, char* error, std::size_t error_size);
    // The utterance ends after what has been written.
    void flush();

    // Whether a phone may be handed out now.
    bool has_phone_ready() const { return speakable(phone_head_); }
    // The next phone of some length that may be spoken; false if none yet.
    bool next_phone(phone_to_speak& out);
    // The pitch at `sample` within `utterance`, from its pitch points.
    double pitch_at(double sample, std::uint32_t utterance);

private:
    struct queued_phone {
        int phone;
        std::int64_t start, end;
        std::uint32_t utterance;
    };
    struct pitch_point {
        double sample;
        float hz;
        std::uint32_t utterance;
    };

    bool enqueue(const pho_line& line, char* error, std::size_t error_size);
    bool speakable(std::uint64_t index) const;

    const voice* voice_ = nullptr;
    int line_ = 0;
    double time_ms_ = 0;
    double time_ratio_ = 1;
    double pitch_ratio_ = 1;
    std::uint32_t utterance_ = 0;

    static constexpr std::uint64_t phone_capacity = 256;
    static constexpr std::uint64_t pitch_capacity = 1024;
    std::array<queued_phone, phone_capacity> phones_;
    std::uint64_t phone_head_ = 0, phone_tail_ = 0;
    std::uint64_t final_to_ = 0;  // phones before this index are final
    std::array<pitch_point, pitch_capacity> points_;
    std::uint64_t point_head_ = 0, point_tail_ = 0;

    // The last phone of some length handed out: the next one's left
    // neighbour, if it belongs to the same utterance.
    neighbour spoken_{nullptr, 0};
    std::uint32_t spoken_utterance_ = 0;
};

}  // namespace engine
}  // namespace murlane
