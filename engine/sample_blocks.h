// The sample loop's work for each block of samples: what render() runs on
// the path chosen. In a header of its own, so that vector_unit_x86.cpp
// builds the same code for AVX2.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/sample_loop.h"

namespace murlane {
namespace engine {
namespace sample_levels {

// How much the fundamental is made fuller (sample_loop.cpp tunes it).
constexpr float low_end_gain = 3.5f;
constexpr float lift = 0.5f;
// The voice's zero at the top of the band, (1 + 2 z^-1 + z^-2) / 4, and
// the lift, (1 - lift z^-1) / (1 - lift), taken together: one filter of
// four taps, the third of which vanishes.
constexpr float voice_taps[] = {0.25f / (1 - lift), (0.5f - 0.25f * lift) / (1 - lift),
                                (0.25f - 0.5f * lift) / (1 - lift), -0.25f * lift / (1 - lift)};
static_assert(voice_taps[2] == 0, "the voice's filter has three taps");
// Breath in the voicing: a little noise into the low end, so that no two
// periods are alike, kept out of the highs, where a natural voice's
// harmonics stand well above its noise.
constexpr float breath = 0.2f;
// Output levels: the cascade for voicing and aspiration, the parallel
// branch for frication.
constexpr float voicing_gain = 6300;
constexpr float aspiration_gain = 0.15f;
constexpr float frication_gain = 4000;

// Rounded to the nearest sample, ties to even as lrint() does, within full
// scale. Written so that the compiler does a vector of them at once: adding
// 1.5 * 2^23 leaves no bits below the units, where floats are computed as
// floats; wider (x87), lrint() it is.
[[gnu::always_inline]] inline void to_samples(const float* x, int count, short* out) {
    constexpr float units = 12582912.0f;
    for (int i = 0; i < count; ++i) {
        const float v = std::min(std::max(x[i], -32768.0f), 32767.0f);
        const float rounded = FLT_EVAL_METHOD == 0 ? (v + units) - units : static_cast<float>(std::lrint(v));
        out[i] = v == v ? static_cast<short>(rounded) : 0;  // NaN: an infinite volume times silence
    }
}

// What the cascade and the frication branch gave the `count` samples from
// `first` into the frame, to the limiter: the frication branch faded by its
// level, the sum made louder by the volume. Without frication (`hiss` null)
// the cascade's alone, as it would be with a branch giving 0.
[[gnu::always_inline]] inline void mix(const float* tract, const float* hiss, float af, float af_step, int first,
                                       int count, float volume, float* out) {
    if (hiss == nullptr) {
        for (int i = 0; i < count; ++i) out[i] = tract[i] * voicing_gain * volume;
        return;
    }
    for (int i = 0; i < count; ++i) {
        const float level = af + af_step * static_cast<float>(first + i);
        out[i] = (tract[i] * voicing_gain + hiss[i] * level * frication_gain) * volume;
    }
}

}  // namespace sample_levels

// In passes: the noise and the glottis's pulses, a vector at a time; the
// tilt and the low end, where each sample waits on the one before; the
// levels, a vector at a time again. The voice is made fuller at its
// fundamental, with the breath in that; aspiration and frication are not.
// The voice is averaged with the sample before it: a zero at the top of
// the band, where the second difference of a closure would show as a
// click, that leaves the formants below 8 kHz nearly as they are.
inline void sample_loop::excitation::run(const sample_loop& loop, int count, float* into_zero, float* n) {
    using namespace sample_levels;
    // Room for the tilt and the low end, run eight samples at a time.
    constexpr int eights = (block + 7) / 8 * 8;
    float pulses[eights], voice_and_before[eights + 4], breathing[eights], low[eights + 1];
    float* const voice = voice_and_before + 3;  // voice[-1] to voice[-3] are the samples before voice[0]
    // Aspiration is breath through the tract, darker than frication: the
    // noise averaged over three samples, a zero at a third of the rate.
    n[-2] = noise_earlier;
    n[-1] = noise_before;
    noise.fill(n, count);
    noise_earlier = n[count - 2];
    noise_before = n[count - 1];
    auto aspiration = [&](int i, float t) __attribute__((always_inline)) {
        return (ah + ah_step * t) * (aspiration_gain / 3) * ((n[i] + n[i - 1]) + n[i - 2]);
    };
    if (av == 0 && av_step == 0) {
        // No voicing in this frame: its voice would be multiplied by 0.
        // The glottis goes on unheard; the tilt and the low end hold, and
        // the voice comes back from nothing, at a level rising from 0.
        glottis.skip(count, phase_increment, phase_step);
        phase_increment += count * phase_step;
        for (int i = 0; i < count; ++i) {
            into_zero[i] = aspiration(i, static_cast<float>(elapsed + i));
        }
        elapsed += count;
        return;
    }
    glottis.run(pulses, count, phase_increment, phase_step);
    std::fill(pulses + count, pulses + eights, 0.0f);
    phase_increment += count * phase_step;
    // Each after the sample before.
    voice[-3] = voice_earliest;
    voice[-2] = voice_earlier;
    voice[-1] = voice_before;
    voice[0] = voice_out;
    low[0] = low_end_out;
    // The tilt, then the low end, eight samples at a time: the low end
    // takes the voice with the breath in it. One pass each, so that each
    // input is read from memory into every lane at once, rather than
    // moved there from a register.
    std::fill(n + count, n + eights, 0.0f);
    resonator_in_eights::running tilting = loop.tilt_.start(tilt), lifting = loop.low_end_.start(low_end);
    resonator_in_eights::eight tilted, lifted;
    for (int at = 0; at < count; at += 8) tilting.next_eight(pulses + at, voice + 1 + at, tilted);
    for (int i = 0; i < (count + 7) / 8 * 8; ++i) breathing[i] = voice[1 + i] + breath * n[i];
    for (int at = 0; at < count; at += 8) lifting.next_eight(breathing + at, low + 1 + at, lifted);
    resonator_in_eights::keep(tilt, voice + 1, count);
    resonator_in_eights::keep(low_end, low + 1, count);
    voice_earliest = voice[count - 3];
    voice_earlier = voice[count - 2];
    voice_before = voice[count - 1];
    voice_out = voice[count];
    low_end_out = low[count];
    for (int i = 0; i < count; ++i) {
        const float t = static_cast<float>(elapsed + i);
        const float smoothed_and_lifted = (voice_taps[0] * voice[i] + voice_taps[1] * voice[i - 1]) + voice_taps[3] * voice[i - 3];
        const float fuller = smoothed_and_lifted + low_end_gain * low[i];
        into_zero[i] = (av + av_step * t) * fuller + aspiration(i, t);
    }
    elapsed += count;
}

// In blocks of passes, each keeping its own few numbers in registers: the
// excitation, the filters, the mix, the limiter.
template <sample_path path>
[[gnu::always_inline]] inline void sample_loop::render_blocks(short* out, int count, float volume) {
    constexpr int width = width_of(path);
    float source_and_before[2 + block], noise_and_before[block + 2], tract[block], hiss[block], mixed[block];
    float* const source = source_and_before + 2;
    float* const noise = noise_and_before + 2;
    excitation& s = source_;
    for (int done = 0; done < count; done += block) {
        const int n = std::min(block, count - done);
        const int first = s.elapsed;
        s.run(*this, n, source, noise);
        const bool frication_heard = s.af != 0 || s.af_step != 0;
        filters_.run<width>(n, source, noise, frication_heard, tract, hiss);
        sample_levels::mix(tract, frication_heard ? hiss : nullptr, s.af, s.af_step, first, n, volume, mixed);
        limit_.run(mixed, n);
        sample_levels::to_samples(mixed, n, out + done);
    }
}

}  // namespace engine
}  // namespace murlane
