#include "engine/synthesizer.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace murlane {
namespace engine {

bool synthesizer::open(const char* voice_path) {
    open_ = false;
    clear_run();
    if (!voices_.load(voice_path, voice_, error_.data(), error_.size())) return fail();
    if (voice_.rate != sample_rate) {
        std::snprintf(error_.data(), error_.size(), "voice rate %d Hz: this engine renders %d Hz",
                      voice_.rate, sample_rate);
        return fail();
    }
    open_ = true;
    return true;
}

bool synthesizer::voice_base(const char* path, voice_path& base) {
    std::array<char, 200> error;
    return voices_.base_of(path, probe_, base, error.data(), error.size());
}

// Error texts end their line, as the real library's do: callers print
// them after a heading of their own.
bool synthesizer::fail() {
    failed_ = true;
    const std::size_t length = std::min(std::strlen(error_.data()), error_.size() - 2);
    error_[length] = '\n';
    error_[length + 1] = '\0';
    return false;
}

void synthesizer::close() {
    open_ = false;
    clear_run();
}

void synthesizer::clear_run() {
    error_[0] = '\0';
    failed_ = false;
    text_.clear(voice_);
    samples_.clear();
    phone_ = phone_to_speak{};
    cursor_ = 0;
    frame_used_ = frame_filled_ = 0;
    glide_left_ = 0;
}

void synthesizer::reset() {
    error_[0] = '\0';
    failed_ = false;
    text_.drop();
    samples_.clear();
    cursor_ = phone_.end;
    frame_used_ = frame_filled_ = 0;
    glide_left_ = 0;
}

void synthesizer::set_volume(float ratio) { volume_ = ratio != ratio ? 1.0f : ratio; }

// What write_MBR and flush_MBR return for `taken`: `stored` when the text
// was kept, 0 when it is to come again, -1 after a fault.
int synthesizer::result_of(pending_text::outcome taken, int stored) {
    switch (taken) {
        case pending_text::outcome::stored:
            return stored;
        case pending_text::outcome::full:
            return 0;
        case pending_text::outcome::fault:
            break;
    }
    fail();
    return -1;
}

int synthesizer::write(const char* line) {
    if (!open_ || line == nullptr || failed_) return -1;
    const std::size_t length = std::strlen(line);
    return result_of(text_.write(line, error_.data(), error_.size()),
                     length == 0 ? 1 : static_cast<int>(std::min<std::size_t>(length, INT_MAX)));
}

int synthesizer::flush() {
    if (!open_ || failed_) return -1;
    // 2: "#\n", the line the real library writes.
    return result_of(text_.flush(error_.data(), error_.size()), 2);
}

bool synthesizer::begin_phone() {
    if (!text_.next_phone(phone_)) return false;
    articulation_.begin(phone_.context);
    cursor_ = phone_.start;
    return true;
}

// Steers the sample loop through the next frame of the current phone;
// returns the frame's length.
int synthesizer::begin_frame() {
    const std::int64_t offset = cursor_ - phone_.start;
    const int length = static_cast<int>(std::min<std::int64_t>(frame_length, phone_.end - cursor_));
    const double t_start = static_cast<double>(offset) / samples_per_ms;
    const double t_end = static_cast<double>(offset + length) / samples_per_ms;
    // A later frame of the phone starts where the one before it ended.
    const double f0_start = offset > 0 ? frame_end_f0_ : text_.pitch_at(static_cast<double>(cursor_), phone_);
    frame_end_f0_ = text_.pitch_at(static_cast<double>(cursor_ + length), phone_);
    const double f0_end = frame_end_f0_;
    const targets at_start = offset > 0 ? frame_end_ : articulation_.at(t_start);
    if (glide_left_ > 0) {
        // The filters go on to where the frame before aimed them: where this one ends.
        frame_end_ = glide_to_;
        glide_left_ = 0;
    } else {
        // Two frames of a phone share a glide of the filters, tuned once
        // for both; a phone's last frames glide alone, to its end.
        const bool pair = length == frame_length && phone_.end - cursor_ >= 2 * frame_length;
        const int glide = pair ? 2 * frame_length : length;
        const double t_glide = pair ? static_cast<double>(offset + glide) / samples_per_ms : t_end;
        // Where nothing moves, the frames end as they start.
        if (offset == 0 || !articulation_.steady(t_start, t_glide)) {
            if (pair) {
                // This frame's end needs only its levels: the filters go on
                // to the glide's end. The next frame starts from them.
                glide_to_ = articulation_.at(t_glide);
                articulation_.levels_at(t_end, frame_end_);
            } else {
                frame_end_ = glide_to_ = articulation_.at(t_end);
            }
        } else {
            glide_to_ = frame_end_;
        }
        samples_.glide_filters(at_start, glide_to_, glide);
        glide_left_ = glide - length;
    }
    samples_.begin_levels(at_start, frame_end_, f0_start, f0_end, length);
    return length;
}

// Frames are rendered whole and handed out from a buffer: with x87
// arithmetic (32-bit builds) a frame cut between two reads would round
// differently, and the samples would depend on the reads' sizes.
int synthesizer::read(short* out, int count) {
    if (!open_ || failed_) return -1;
    if (out == nullptr || count <= 0) return 0;
    int produced = 0;
    while (produced < count) {
        if (frame_used_ == frame_filled_) {
            if (cursor_ == phone_.end && !begin_phone()) break;
            const int length = begin_frame();
            cursor_ += length;
            // A whole frame goes straight to the caller; a part, through the buffer.
            if (length <= count - produced) {
                samples_.render(out + produced, length, volume_);
                produced += length;
                continue;
            }
            samples_.render(frame_.data(), length, volume_);
            frame_filled_ = length;
            frame_used_ = 0;
        }
        const int n = std::min(frame_filled_ - frame_used_, count - produced);
        std::memcpy(out + produced, frame_.data() + frame_used_, static_cast<std::size_t>(n) * sizeof(short));
        produced += n;
        frame_used_ += n;
    }
    return produced;
}

}  // namespace engine
}  // namespace murlane
