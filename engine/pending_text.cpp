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
    pieces_.clear();
    line_ = 0;
    time_ratio_ = pitch_ratio_ = 1;
    utterance_ = 0;
    phone_head_ = phone_tail_ = final_to_ = pitched_to_ = 0;
    point_head_ = point_tail_ = 0;
    spoken_ = {nullptr, 0};
    spoken_utterance_ = 0;
}

pending_text::outcome pending_text::write(const char* piece, char* error, std::size_t error_size) {
    if (!pieces_.add(piece)) return outcome::stored;
    const outcome taken = take_line(error, error_size);
    if (taken == outcome::full) pieces_.take_back();  // the piece will come again
    else pieces_.clear();
    return taken;
}

pending_text::outcome pending_text::flush(char* error, std::size_t error_size) {
    if (!pieces_.empty()) {
        const outcome taken = take_line(error, error_size);
        if (taken != outcome::stored) return taken;
        pieces_.clear();
    }
    end_utterance();
    return outcome::stored;
}

void pending_text::end_utterance() {
    final_to_ = pitched_to_ = phone_tail_;
    ++utterance_;
}

// The line the pieces make, as one.
pending_text::outcome pending_text::take_line(char* error, std::size_t error_size) {
    ++line_;
    pho_line parsed;
    char why[120];
    const bool fits = pieces_.fits();
    if (!fits || !parse_pho_line(pieces_.line(), *voice_, parsed, why, sizeof why)) {
        std::snprintf(error, error_size, "line %lld: %s", static_cast<long long>(line_),
                      fits ? why : "too many bytes of fields in one line");
        return outcome::fault;
    }
    switch (parsed.kind) {
        case pho_line::type::blank:
        case pho_line::type::comment:
            break;
        case pho_line::type::flush:
            end_utterance();
            break;
        case pho_line::type::time_ratio:
            time_ratio_ = parsed.ratio;
            break;
        case pho_line::type::pitch_ratio:
            pitch_ratio_ = parsed.ratio;
            break;
        case pho_line::type::phone: {
            const outcome stored = enqueue(parsed);
            if (stored == outcome::full) --line_;  // it will come again
            return stored;
        }
    }
    return outcome::stored;
}

pending_text::outcome pending_text::enqueue(const pho_line& line) {
    const phone_name& name = *line.phone;
    const auto parts = static_cast<std::uint64_t>(name.parts);
    const bool hold_pitch = phone_tail_ - pitched_to_ + parts > max_waiting_for_pitch;
    if (phone_tail_ - phone_head_ + parts > phone_capacity ||
        point_tail_ - point_head_ + static_cast<std::uint64_t>(line.points) + (hold_pitch ? 1 : 0) > pitch_capacity)
        return outcome::full;

    const double duration = line.duration_ms * time_ratio_;
    const double start_ms = time_ms_;
    const auto default_hz = static_cast<float>(voice_->pitch * pitch_ratio_);
    const pitch_point* last = last_point();
    // Held from the end of the phones before, so that they all have theirs.
    if (hold_pitch)
        add_point(static_cast<double>(std::llround(start_ms * samples_per_ms)), last ? last->hz : default_hz);
    // A composed name (ky) shares its duration among its phones. Sample
    // counts come from the running time, so the total never drifts.
    for (int i = 0; i < name.parts; ++i) {
        const double begin = time_ms_;
        time_ms_ += duration * name.share[static_cast<std::size_t>(i)];
        if (i + 1 == name.parts) time_ms_ = start_ms + duration;
        phones_[phone_tail_++ % phone_capacity] = {name.phone[static_cast<std::size_t>(i)],
                                                   std::llround(begin * samples_per_ms),
                                                   std::llround(time_ms_ * samples_per_ms), utterance_, default_hz};
    }
    for (int i = 0; i < line.points; ++i) {
        const double at_ms = start_ms + duration * line.position[static_cast<std::size_t>(i)] / 100;
        add_point(at_ms * samples_per_ms, static_cast<float>(line.hz[static_cast<std::size_t>(i)] * pitch_ratio_));
    }
    // Every phone ending at or before the last point has the pitch it will
    // keep (points come in time order).
    if ((last = last_point()) != nullptr)
        while (pitched_to_ < phone_tail_ &&
               static_cast<double>(phones_[pitched_to_ % phone_capacity].end) <= last->sample)
            ++pitched_to_;
    return outcome::stored;
}

void pending_text::add_point(double sample, float hz) {
    points_[point_tail_++ % pitch_capacity] = {sample, hz, utterance_};
}

// The latest point of the utterance being written, if it has one.
const pending_text::pitch_point* pending_text::last_point() const {
    if (point_tail_ == point_head_) return nullptr;
    const pitch_point& last = points_[(point_tail_ - 1) % pitch_capacity];
    return last.utterance == utterance_ ? &last : nullptr;
}

// Phone `index` may be spoken once nothing written later can change it.
bool pending_text::speakable(std::uint64_t index) const {
    if (index >= phone_tail_) return false;
    if (index < final_to_) return true;
    // It needs its right neighbour (and what that is heard as), and the
    // pitch inside it the first point at or after its end.
    if (index + 1 >= phone_tail_ || index >= pitched_to_) return false;
    return !is_geminate(index + 1) || index + 2 < phone_tail_;
}

bool pending_text::is_geminate(std::uint64_t index) const {
    return voice_->phones[static_cast<std::size_t>(phones_[index % phone_capacity].phone)].kind ==
           phone_kind::geminate;
}

// The first part of a geminate is heard as a longer frication before a
// fricative, and as a longer closure before anything else.
const phone& pending_text::sound_of(std::uint64_t index) const {
    const queued_phone& q = phones_[index % phone_capacity];
    const phone& own = voice_->phones[static_cast<std::size_t>(q.phone)];
    if (own.kind != phone_kind::geminate) return own;
    if (index + 1 < phone_tail_) {
        const queued_phone& n = phones_[(index + 1) % phone_capacity];
        const phone& next = voice_->phones[static_cast<std::size_t>(n.phone)];
        if (n.utterance == q.utterance && next.kind == phone_kind::fricative) return next;
    }
    return own;
}

bool pending_text::next_phone(phone_to_speak& out) {
    while (speakable(phone_head_)) {
        const phone& sound = sound_of(phone_head_);
        const queued_phone& q = phones_[phone_head_++ % phone_capacity];
        // Points before it are no longer needed, but for the one it starts from.
        drop_points_before(static_cast<double>(q.start), q.utterance);
        if (q.end == q.start) continue;  // no length: not even a neighbour
        neighbour after{nullptr, 0};
        if (phone_head_ < phone_tail_) {
            const queued_phone& n = phones_[phone_head_ % phone_capacity];
            if (n.utterance == q.utterance)
                after = {&sound_of(phone_head_), static_cast<double>(n.end - n.start) / samples_per_ms};
        }
        const neighbour before = spoken_utterance_ == q.utterance ? spoken_ : neighbour{nullptr, 0};
        const neighbour self{&sound, static_cast<double>(q.end - q.start) / samples_per_ms,
                             voice_->release(before.sound, &sound).breath_ms};
        const stop_release into_next = voice_->release(&sound, after.sound);
        after.breath_ms = into_next.breath_ms;
        out = {{self.sound, before, after, self.duration_ms, self.breath_ms, into_next.gain}, q.start, q.end,
               q.utterance, q.default_hz};
        spoken_ = self;
        spoken_utterance_ = q.utterance;
        return true;
    }
    return false;
}

void pending_text::drop_points_before(double sample, std::uint32_t utterance) {
    while (point_head_ < point_tail_ && points_[point_head_ % pitch_capacity].utterance < utterance) ++point_head_;
    while (point_head_ + 1 < point_tail_) {
        const pitch_point& later = points_[(point_head_ + 1) % pitch_capacity];
        if (later.utterance != utterance || later.sample > sample) break;
        ++point_head_;
    }
}

double pending_text::pitch_at(double sample, const phone_to_speak& phone) {
    const std::uint32_t utterance = phone.utterance;
    drop_points_before(sample, utterance);
    if (point_head_ == point_tail_ || points_[point_head_ % pitch_capacity].utterance != utterance)
        return phone.default_hz;
    const pitch_point& p0 = points_[point_head_ % pitch_capacity];
    if (sample <= p0.sample || point_head_ + 1 == point_tail_) return p0.hz;
    const pitch_point& p1 = points_[(point_head_ + 1) % pitch_capacity];
    if (p1.utterance != utterance || p1.sample <= p0.sample) return p0.hz;
    return p0.hz + (p1.hz - p0.hz) * (sample - p0.sample) / (p1.sample - p0.sample);
}

}  // namespace engine
}  // namespace murlane
