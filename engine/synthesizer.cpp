#include "engine/synthesizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace murlane {
namespace engine {

namespace {

constexpr double samples_per_ms = sample_rate / 1000.0;  // 22.05
constexpr int frame_length = 32;                       // samples between parameter updates
constexpr double formant_glide_ms = 30;                // formant transitions at each edge
constexpr double amplitude_ramp_ms = 6;                // amplitude ramps at each edge
constexpr double voice_bar = 0.1;                      // voicing heard through a voiced closure

// The upper formants do not change with the phone.
constexpr double f4 = 3500, b4 = 250, f5 = 4500, b5 = 300;
// The nasal pole, and the zero that cancels it unless the phone is nasal.
constexpr double nasal_pole_hz = 270, nasal_zero_hz = 450, nasal_bandwidth = 100;

// Output levels: the cascade for voicing and aspiration, the parallel
// branch for frication.
constexpr float voicing_gain = 5000;
constexpr float aspiration_gain = 0.35f;
constexpr float frication_gain = 4000;

double smooth(double x) { return x * x * (3 - 2 * x); }

bool carries_formants(const phone* p) {
    return p != nullptr && p->kind != phone_kind::silence && p->kind != phone_kind::aspirate;
}

bool has_formants(const phone* p) { return p != nullptr && p->kind != phone_kind::silence; }

short saturate(float x) {
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    if (x != x) return 0;  // an infinite volume times silence
    return static_cast<short>(std::lrint(x));
}

}  // namespace

bool synthesizer::open(const char* voice_path) {
    open_ = false;
    clear_run();
    if (!load_voice(voice_path, voice_, error_.data(), error_.size())) return false;
    if (voice_.rate != sample_rate) {
        std::snprintf(error_.data(), error_.size(), "voice rate %d Hz: this engine renders %d Hz",
                      voice_.rate, sample_rate);
        return false;
    }
    open_ = true;
    return true;
}

void synthesizer::close() {
    open_ = false;
    clear_run();
}

void synthesizer::clear_run() {
    error_[0] = '\0';
    failed_ = false;
    line_ = 0;
    time_ms_ = 0;
    time_ratio_ = pitch_ratio_ = 1;
    utterance_ = 0;
    phone_head_ = phone_tail_ = final_to_ = 0;
    point_head_ = point_tail_ = 0;
    in_phone_ = false;
    prev_ = next_ = {nullptr, 0};
    glottis_ = glottal_source();
    noise_ = noise_source();
    nasal_zero_ = antiresonator();
    nasal_pole_ = resonator();
    cascade_.fill(resonator());
    frication_.fill(resonator());
    // These never move: tuned once here, not every frame.
    cascade_[3].tune(f4, b4);
    cascade_[4].tune(f5, b5);
    nasal_pole_.tune(nasal_pole_hz, nasal_bandwidth);
    av_ = af_ = ah_ = 0;
}

void synthesizer::reset() {
    const double time = time_ms_;
    const float volume = volume_;
    clear_run();
    time_ms_ = time;
    volume_ = volume;
}

void synthesizer::set_volume(float ratio) { volume_ = ratio != ratio ? 1.0f : ratio; }

void synthesizer::fail(const char* what) {
    failed_ = true;
    std::snprintf(error_.data(), error_.size(), "line %d: %s", line_, what);
}

int synthesizer::write(const char* line) {
    if (!open_ || line == nullptr) return -1;
    ++line_;
    if (failed_) return -1;
    pho_line parsed;
    char why[120];
    if (!parse_pho_line(line, voice_, parsed, why, sizeof why)) {
        fail(why);
        return -1;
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
            if (!enqueue(parsed)) return -1;
            break;
    }
    return ready() ? 0 : 1;
}

bool synthesizer::enqueue(const pho_line& line) {
    const phone_name& name = *line.phone;
    if (phone_tail_ - phone_head_ + static_cast<std::uint64_t>(name.parts) > phone_capacity ||
        point_tail_ - point_head_ + static_cast<std::uint64_t>(line.points) > pitch_capacity) {
        fail("too much text before reading its samples");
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

void synthesizer::flush() {
    if (!open_ || failed_) return;
    final_to_ = phone_tail_;
    if (phone_tail_ == phone_head_) {
        // Nothing waits: the phone being rendered, if any, ends the utterance.
        if (in_phone_) {
            ends_utterance_ = true;
            next_ = {nullptr, 0};
        } else {
            prev_ = {nullptr, 0};
        }
    }
    ++utterance_;
}

// Phone `index` may be rendered once nothing written later can change it.
bool synthesizer::renderable(std::uint64_t index) const {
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

bool synthesizer::ready() const {
    return in_phone_ || renderable(phone_head_);
}

bool synthesizer::begin_phone() {
    while (renderable(phone_head_)) {
        const std::uint64_t index = phone_head_++;
        const queued_phone& q = phones_[index % phone_capacity];
        current_ = &voice_.phones[static_cast<std::size_t>(q.phone)];
        current_utterance_ = q.utterance;
        ends_utterance_ = q.utterance != utterance_ && (phone_head_ == phone_tail_ ||
                                                         phones_[phone_head_ % phone_capacity].utterance != q.utterance);
        next_ = {nullptr, 0};
        if (!ends_utterance_ && phone_head_ < phone_tail_) {
            const queued_phone& n = phones_[phone_head_ % phone_capacity];
            next_ = {&voice_.phones[static_cast<std::size_t>(n.phone)],
                     static_cast<double>(n.end - n.start) / samples_per_ms};
        }
        start_ = cursor_ = q.start;
        end_ = q.end;
        duration_ms_ = static_cast<double>(end_ - start_) / samples_per_ms;
        frame_left_ = 0;
        if (end_ > start_) {
            in_phone_ = true;
            return true;
        }
        if (ends_utterance_) prev_ = {nullptr, 0};  // a phone of no length ends it all the same
    }
    return false;
}

namespace {

// One phone's own levels at `t` ms into its `d` ms: closure, burst and
// release for the stops, steady for the rest.
void phone_levels(const phone& p, double t, double d, float& av, float& af, float& ah) {
    av = p.av;
    af = 0;
    ah = p.ah;
    switch (p.kind) {
        case phone_kind::silence:
            av = ah = 0;
            break;
        case phone_kind::aspirate:
            av = 0;
            break;
        case phone_kind::fricative:
            af = p.af;
            break;
        case phone_kind::plosive:
        case phone_kind::affricate:
            if (t < p.closure * d) {
                av = p.voiced ? static_cast<float>(voice_bar) : 0;
                ah = 0;
            } else {
                av = p.voiced ? p.av : 0;
                const bool frication = p.kind == phone_kind::affricate || t < p.closure * d + p.burst_ms;
                if (frication) af = p.af;
            }
            break;
        default:
            break;
    }
}

// The shape of the vocal tract where nothing gives one.
const phone neutral = {"", phone_kind::vowel, {{500, 1500, 2500}}, {{200, 200, 250}}, 0, 0, 0, 0, 0, 0, 0, 0, false};

}  // namespace

// The targets of the current phone at `t_ms` into it, blended with its
// neighbours near its edges so that nothing jumps from one phone to the
// next: on both sides of a boundary the values meet halfway.
synthesizer::frame_targets synthesizer::targets_at(double t_ms) const {
    const phone& cur = *current_;
    const double d = duration_ms_;
    frame_targets here;
    phone_levels(cur, t_ms, d, here.av, here.af, here.ah);

    // Silence and breath take the formants of the phone beside them.
    const phone* shape = carries_formants(current_) ? current_
                         : carries_formants(next_.p) ? next_.p
                         : carries_formants(prev_.p) ? prev_.p
                         : has_formants(current_)    ? current_
                         : has_formants(next_.p)     ? next_.p
                         : has_formants(prev_.p)     ? prev_.p
                                                     : &neutral;
    here.f = shape->f;
    here.b = shape->b;
    here.nasal = shape->nasal;
    // Likewise the frication resonance, where the phone has no noise.
    const phone* hiss = cur.af > 0                        ? &cur
                        : next_.p && next_.p->af > 0 ? next_.p
                        : prev_.p && prev_.p->af > 0 ? prev_.p
                                                     : &cur;
    here.fn = hiss->fn > 0 ? hiss->fn : 3000;
    here.bn = hiss->bn > 0 ? hiss->bn : 1000;

    const double glide = std::min(formant_glide_ms, d / 2);
    const double ramp = std::min(amplitude_ramp_ms, d / 2);
    auto blend_edge = [&](const neighbour& other, double from_edge, bool is_start) {
        if (from_edge < glide && carries_formants(other.p) && carries_formants(current_)) {
            const float w = static_cast<float>(0.5 * (1 - smooth(from_edge / glide)));
            for (std::size_t i = 0; i < 3; ++i) {
                here.f[i] += w * (other.p->f[i] - here.f[i]);
                here.b[i] += w * (other.p->b[i] - here.b[i]);
            }
            here.nasal += w * (other.p->nasal - here.nasal);
        }
        if (from_edge < ramp) {
            // At the boundary: halfway between this phone's edge levels and
            // the neighbour's, or nothing at an utterance's edge.
            float av = 0, af = 0, ah = 0;
            if (other.p != nullptr) {
                float my_av, my_af, my_ah, their_av, their_af, their_ah;
                phone_levels(cur, is_start ? 0 : d, d, my_av, my_af, my_ah);
                phone_levels(*other.p, is_start ? other.duration_ms : 0, other.duration_ms, their_av,
                             their_af, their_ah);
                av = 0.5f * (my_av + their_av);
                af = 0.5f * (my_af + their_af);
                ah = 0.5f * (my_ah + their_ah);
            }
            const float w = static_cast<float>(1 - smooth(from_edge / ramp));
            here.av += w * (av - here.av);
            here.af += w * (af - here.af);
            here.ah += w * (ah - here.ah);
        }
    };
    blend_edge(prev_, t_ms, true);
    blend_edge(next_, d - t_ms, false);
    return here;
}

double synthesizer::pitch_at(double sample) {
    // Points of finished utterances, and those left behind, are no longer needed.
    while (point_head_ < point_tail_ && points_[point_head_ % pitch_capacity].utterance < current_utterance_)
        ++point_head_;
    while (point_head_ + 1 < point_tail_) {
        const pitch_point& later = points_[(point_head_ + 1) % pitch_capacity];
        if (later.utterance != current_utterance_ || later.sample > sample) break;
        ++point_head_;
    }
    if (point_head_ == point_tail_ || points_[point_head_ % pitch_capacity].utterance != current_utterance_)
        return voice_.pitch * pitch_ratio_;
    const pitch_point& p0 = points_[point_head_ % pitch_capacity];
    if (sample <= p0.sample || point_head_ + 1 == point_tail_) return p0.hz;
    const pitch_point& p1 = points_[(point_head_ + 1) % pitch_capacity];
    if (p1.utterance != current_utterance_ || p1.sample <= p0.sample) return p0.hz;
    return p0.hz + (p1.hz - p0.hz) * (sample - p0.sample) / (p1.sample - p0.sample);
}

// Sets the filters for the next frame, and the per-sample steps that carry
// levels and pitch smoothly to the frame's end.
void synthesizer::begin_frame() {
    const std::int64_t offset = cursor_ - start_;
    frame_left_ = static_cast<int>(std::min<std::int64_t>(frame_length, end_ - cursor_));
    const double t0 = static_cast<double>(offset) / samples_per_ms;
    const double t1 = static_cast<double>(offset + frame_left_) / samples_per_ms;
    const frame_targets p = targets_at(t0);
    const frame_targets q = targets_at(t1);

    for (int i = 0; i < 3; ++i) cascade_[static_cast<std::size_t>(i)].tune(p.f[i], p.b[i]);
    nasal_zero_.tune(nasal_pole_hz + p.nasal * (nasal_zero_hz - nasal_pole_hz), nasal_bandwidth);
    frication_[0].tune_peak(p.fn, p.bn);
    frication_[1].tune_like(frication_[0]);

    const float inv = 1.0f / static_cast<float>(frame_left_);
    av_ = p.av;
    af_ = p.af;
    ah_ = p.ah;
    av_step_ = (q.av - p.av) * inv;
    af_step_ = (q.af - p.af) * inv;
    ah_step_ = (q.ah - p.ah) * inv;

    const double f0_start = pitch_at(static_cast<double>(cursor_));
    const double f0_end = pitch_at(static_cast<double>(cursor_ + frame_left_));
    phase_increment_ = f0_start * sample_period;
    phase_step_ = (f0_end - f0_start) * sample_period / frame_left_;
}

int synthesizer::read(short* out, int count) {
    if (!open_ || failed_) return -1;
    if (out == nullptr || count <= 0) return 0;
    int produced = 0;
    while (produced < count) {
        if (!in_phone_ && !begin_phone()) break;
        if (frame_left_ == 0) begin_frame();
        const int n = std::min(frame_left_, count - produced);
        const float volume = volume_;
        for (int i = 0; i < n; ++i) {
            const float noise = noise_.next();
            const float source = av_ * glottis_.step(phase_increment_) + ah_ * aspiration_gain * noise;
            float y = nasal_zero_.step(nasal_pole_.step(source));
            for (resonator& r : cascade_) y = r.step(y);
            const float fric = frication_[1].step(frication_[0].step(noise)) * af_;
            out[produced + i] = saturate((y * voicing_gain + fric * frication_gain) * volume);
            av_ += av_step_;
            af_ += af_step_;
            ah_ += ah_step_;
            phase_increment_ += phase_step_;
        }
        produced += n;
        frame_left_ -= n;
        cursor_ += n;
        if (cursor_ == end_) {
            in_phone_ = false;
            prev_ = ends_utterance_ ? neighbour{nullptr, 0} : neighbour{current_, duration_ms_};
        }
    }
    return produced;
}

}  // namespace engine
}  // namespace murlane
