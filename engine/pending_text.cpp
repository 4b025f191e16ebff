#include "engine/pending_text.h"

#include <cmath>
#include <cstdio>

namespace murlane {
namespace engine {

void pending_text::clear(const voice& v) {
    voice_ = &v;
    time_ms_ = 0;
    drop();
}

void pending_text::drop() {
    line_ = 0;
    time_ratio_ = pitch_ratio_ = 1;
    utterance_ = 0;
    phone_head_ = phone_tail_ = final_to_ = 0;
    point_head_ = point_tail_ = 0;
    spoken_ = {nullptr, 0};
    spoken_utterance_ = 0;
}

bool pending_text::write(const char* line, char* error, std::size_t error_size) {
    ++line_;
    pho_line parsed;
    char why[120];
    if (!parse_pho_line(line, *voice_, parsed, why, sizeof why)) {
        std::snprintf(error, error_size, "line %d: %s", line_, why);
        return false;
    }
    switch (parsed.kind) {
        case pho_line::type::blank:
        case pho_line::type::comment:
            break;
        case pho_line::type::flush:
            flush();
            break;
        case pho_line::type::time_ratio:
            time_ratio_ = parsed.ratio;
            break;
        case pho_line::type::pitch_ratio:
            pitch_ratio_ = parsed.ratio;
            break;
        case pho_line::type::phone:
            return enqueue(parsed, error, error_size);
    }
    return true;
}

bool pending_text::enqueue(const pho_line& line, char* error, std::size_t error_size) {
    const phone_name& name = *line.phone;
    if (phone_tail_ - phone_head_ + static_cast<std::uint64_t>(name.parts) > phone_capacity ||
        point_tail_ - point_head_ + static_cast<std::uint64_t>(line.points) > pitch_capacity) {
        std::snprintf(error, error_size, "line %d: too much text before reading its samples", line_);
        return false;
    }
    const double duration = line.duration_ms * time_ratio_;
    const double start_ms = time_ms_;
    for (int i = 0; i < line.points; ++i) {
        const double at_ms = start_ms + duration * line.position[static_cast<std::size_t>(i)] / 100;
        points_[point_tail_++ % pitch_capacity] = {
            at_ms * samples_per_ms, static_cast<float>(line.hz[static_cast<std::size_t>(i)] * pitch_ratio_),
            utterance_};
    }
    // A composed name (ky) shares its duration among its phones. Sample
    // counts come from the running time, so the total never drifts.
    for (int i = 0; i < name.parts; ++i) {
        const double begin = time_ms_;
        time_ms_ += duration * name.share[static_cast<std::size_t>(i)];
        if (i + 1 == name.parts) time_ms_ = start_ms + duration;
        phones_[phone_tail_++ % phone_capacity] = {
            name.phone[static_cast<std::size_t>(i)], std::llround(begin * samples_per_ms),
            std::llround(time_ms_ * samples_per_ms), utterance_};
    }
    return true;
}

void pending_text::flush() {
    final_to_ = phone_tail_;
    ++utterance_;
}

// Phone `index` may be spoken once nothing written later can change it.
bool pending_text::speakable(std::uint64_t index) const {
    if (index >= phone_tail_) return false;
    if (index < final_to_) return true;
    if (phone_tail_ - phone_head_ == phone_capacity || point_tail_ - point_head_ == pitch_capacity) return true;
    if (index + 1 >= phone_tail_) return false;  // its right neighbour is not known yet
    // The pitch inside it depends on the first point at or after its end.
    if (point_tail_ == point_head_) return false;
    const pitch_point& last = points_[(point_tail_ - 1) % pitch_capacity];
    const queued_phone& q = phones_[index % phone_capacity];
    return last.utterance == q.utterance && last.sample >= static_cast<double>(q.end);
}

bool pending_text::next_phone(phone_to_speak& out) {
    while (speakable(phone_head_)) {
        const queued_phone& q = phones_[phone_head_++ % phone_capacity];
        if (q.end == q.start) continue;  // no length: not even a neighbour
        neighbour after{nullptr, 0};
        if (phone_head_ < phone_tail_) {
            const queued_phone& n = phones_[phone_head_ % phone_capacity];
            if (n.utterance == q.utterance)
                after = {&voice_->phones[static_cast<std::size_t>(n.phone)],
                         static_cast<double>(n.end - n.start) / samples_per_ms};
        }
        const neighbour self{&voice_->phones[static_cast<std::size_t>(q.phone)],
                             static_cast<double>(q.end - q.start) / samples_per_ms};
        const neighbour before = spoken_utterance_ == q.utterance ? spoken_ : neighbour{nullptr, 0};
        out = {{self.sound, before, after, self.duration_ms}, q.start, q.end, q.utterance};
        spoken_ = self;
        spoken_utterance_ = q.utterance;
        return true;
    }
    return false;
}

double pending_text::pitch_at(double sample, std::uint32_t utterance) {
    // Points of finished utterances, and those left behind, are no longer needed.
    while (point_head_ < point_tail_ && points_[point_head_ % pitch_capacity].utterance < utterance) ++point_head_;
    while (point_head_ + 1 < point_tail_) {
        const pitch_point& later = points_[(point_head_ + 1) % pitch_capacity];
        if (later.utterance != utterance || later.sample > sample) break;
        ++point_head_;
    }
    if (point_head_ == point_tail_ || points_[point_head_ % pitch_capacity].utterance != utterance)
        return voice_->pitch * pitch_ratio_;
    const pitch_point& p0 = points_[point_head_ % pitch_capacity];
    if (sample <= p0.sample || point_head_ + 1 == point_tail_) return p0.hz;
    const pitch_point& p1 = points_[(point_head_ + 1) % pitch_capacity];
    if (p1.utterance != utterance || p1.sample <= p0.sample) return p0.hz;
    return p0.hz + (p1.hz - p0.hz) * (sample - p0.sample) / (p1.sample - p0.sample);
}

}  // namespace engine
}  // namespace murlane
