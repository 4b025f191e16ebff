#include "engine/sample_loop.h"

#include <cmath>

namespace murlane {
namespace engine {

namespace {

// The upper formants do not change with the phone.
constexpr double f4 = 3500, b4 = 250, f5 = 4500, b5 = 300;
// The nasal pole, and the zero that cancels it unless the phone is nasal.
constexpr double nasal_pole_hz = 270, nasal_zero_hz = 450, nasal_bandwidth = 100;

// Output levels: the cascade for voicing and aspiration, the parallel
// branch for frication.
constexpr float voicing_gain = 5000;
constexpr float aspiration_gain = 0.35f;
constexpr float frication_gain = 4000;

short saturate(float x) {
    if (x >= 32767.0f) return 32767;
    if (x <= -32768.0f) return -32768;
    if (x != x) return 0;  // an infinite volume times silence
    return static_cast<short>(std::lrint(x));
}

}  // namespace

void sample_loop::clear() {
    *this = sample_loop();
    // These never move: tuned once here, not every frame.
    cascade_[3].tune(f4, b4);
    cascade_[4].tune(f5, b5);
    nasal_pole_.tune(nasal_pole_hz, nasal_bandwidth);
}

void sample_loop::begin_frame(const targets& at_start, const targets& at_end, double f0_start_hz,
                              double f0_end_hz, int length) {
    for (int i = 0; i < 3; ++i) cascade_[static_cast<std::size_t>(i)].tune(at_start.f[i], at_start.b[i]);
    nasal_zero_.tune(nasal_pole_hz + at_start.nasal * (nasal_zero_hz - nasal_pole_hz), nasal_bandwidth);
    frication_[0].tune_peak(at_start.fn, at_start.bn);
    frication_[1].tune_like(frication_[0]);

    const float inv = 1.0f / static_cast<float>(length);
    av_ = at_start.av;
    af_ = at_start.af;
    ah_ = at_start.ah;
    av_step_ = (at_end.av - at_start.av) * inv;
    af_step_ = (at_end.af - at_start.af) * inv;
    ah_step_ = (at_end.ah - at_start.ah) * inv;

    phase_increment_ = f0_start_hz * sample_period;
    phase_step_ = (f0_end_hz - f0_start_hz) * sample_period / length;
}

void sample_loop::render(short* out, int count, float volume) {
    for (int i = 0; i < count; ++i) {
        const float noise = noise_.next();
        const float source = av_ * glottis_.step(phase_increment_) + ah_ * aspiration_gain * noise;
        float y = nasal_zero_.step(nasal_pole_.step(source));
        for (resonator& r : cascade_) y = r.step(y);
        const float fric = frication_[1].step(frication_[0].step(noise)) * af_;
        out[i] = saturate((y * voicing_gain + fric * frication_gain) * volume);
        av_ += av_step_;
        af_ += af_step_;
        ah_ += ah_step_;
        phase_increment_ += phase_step_;
    }
}

}  // namespace engine
}  // namespace murlane
