#include "synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarlo::datagen {

const double c4_rate = 8363.0 * std::pow(2.0, (synth_relative_note + synth_finetune / 128.0) / 12.0);

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Small xorshift generator: noise must be the same on every build.
struct noise_source {
    std::uint32_t state;
    explicit noise_source(std::uint32_t seed) : state(seed) {}
    double next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }
};

std::size_t samples_for(double seconds) { return static_cast<std::size_t>(seconds * c4_rate); }

// Scales to a common peak so that the tracker volumes alone set the mix.
std::vector<std::int16_t> to_pcm(const std::vector<double>& v, double peak = 0.92)
{
    double m = 1e-9;
    for (double x : v) m = std::max(m, std::abs(x));
    std::vector<std::int16_t> out(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lround(v[i] / m * peak * 32767.0));
    return out;
}

// Fades the first and last few samples of a one-shot so it starts and ends
// at silence.
void soften_edges(std::vector<double>& v, std::size_t attack, std::size_t release)
{
    for (std::size_t i = 0; i < attack && i < v.size(); ++i) v[i] *= static_cast<double>(i) / static_cast<double>(attack);
    for (std::size_t i = 0; i < release && i < v.size(); ++i)
        v[v.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(release);
}

std::vector<double> kick()
{
    std::vector<double> v(samples_for(0.42));
    double phase = 0;
    noise_source n(0x1234567u);
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = static_cast<double>(i) / c4_rate;
        double f = 44.0 + 120.0 * std::exp(-t / 0.035);
        phase += two_pi * f / c4_rate;
        double body = std::sin(phase) * std::exp(-t / 0.28);
        double click = n.next() * std::exp(-t / 0.002) * 0.3;
        v[i] = std::tanh(1.6 * (body + click));
    }
    soften_edges(v, 8, 400);
    return v;
}

std::vector<double> snare()
{
    std::vector<double> v(samples_for(0.32));
    noise_source n(0x9E3779B9u);
    double lp = 0, prev = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = static_cast<double>(i) / c4_rate;
        double tone = (std::sin(two_pi * 185.0 * t) + 0.5 * std::sin(two_pi * 330.0 * t)) * std::exp(-t / 0.045);
        double raw = n.next();
        lp += 0.45 * (raw - lp);          // soften the top
        double band = lp - prev * 0.6;     // and thin out the low end
        prev = lp;
        v[i] = 0.55 * tone + 0.8 * band * std::exp(-t / 0.09);
    }
    soften_edges(v, 6, 600);
    return v;
}

std::vector<double> clap()
{
    std::vector<double> v(samples_for(0.35));
    noise_source n(0x51ED270Bu);
    double lp = 0, prev = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = static_cast<double>(i) / c4_rate;
        // Three quick bursts and a tail, as several hands never meet at once.
        double env = 0;
        for (int k = 0; k < 3; ++k) {
            double tk = t - 0.011 * k;
            if (tk >= 0) env = std::max(env, std::exp(-tk / 0.006));
        }
        env = std::max(env, 0.55 * std::exp(-std::max(0.0, t - 0.033) / 0.08) * (t > 0.033 ? 1.0 : 0.0));
        double raw = n.next();
        lp += 0.5 * (raw - lp);
        double band = lp - prev;
        prev = lp;
        v[i] = band * env;
    }
    soften_edges(v, 4, 600);
    return v;
}

std::vector<double> hat(double seconds, double decay, std::uint32_t seed)
{
    std::vector<double> v(samples_for(seconds));
    noise_source n(seed);
    double prev = 0;
    // Six square waves at inharmonic ratios give the metallic ring.
    const double metal[6] = {2.0 * 263.0, 2.0 * 400.0, 2.0 * 421.0, 2.0 * 474.0, 2.0 * 587.0, 2.0 * 845.0};
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = static_cast<double>(i) / c4_rate;
        double m = 0;
        for (double f : metal) m += std::sin(two_pi * f * t) > 0 ? 1.0 : -1.0;
        double raw = 0.5 * n.next() + 0.08 * m;
        double high = raw - prev;  // first difference: only the top remains
        prev = raw;
        v[i] = high * std::exp(-t / decay);
    }
    soften_edges(v, 4, 300);
    return v;
}

std::vector<double> crash()
{
    std::vector<double> v = hat(1.8, 0.55, 0xC0FFEE11u);
    noise_source n(0xBADC0DEu);
    double lp = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = static_cast<double>(i) / c4_rate;
        lp += 0.3 * (n.next() - lp);
        v[i] += 0.35 * lp * std::exp(-t / 0.7);
    }
    soften_edges(v, 10, 2000);
    return v;
}

// A loop of `cycles_total` base cycles in which every oscillator completes a
// whole number of turns, so the loop seam is inaudible.
struct partial_loop {
    std::vector<double> v;
    explicit partial_loop(std::size_t base_cycles) : v(base_cycles * synth_cycle, 0.0) {}
    // Adds a band-limited tone with `turns` cycles over the loop whose
    // harmonic h has amplitude amp(h); harmonics stop below the loop's
    // Nyquist limit at C-4.
    template <class F>
    void add(int turns, double gain, double phase, F amp)
    {
        const double n = static_cast<double>(v.size());
        for (int h = 1; static_cast<double>(h * turns) < n / 2.0 && h < 64; ++h) {
            double a = gain * amp(h);
            if (a == 0) continue;
            double w = two_pi * h * turns / n;
            for (std::size_t i = 0; i < v.size(); ++i) v[i] += a * std::sin(w * static_cast<double>(i) + phase * h);
        }
    }
};

std::vector<double> bass()
{
    partial_loop p(1);
    p.add(1, 1.0, 0.0, [](int h) { return 1.0 / h / (1.0 + std::pow(h / 7.0, 2.0)); });
    p.add(1, 0.6, 0.0, [](int h) { return h == 1 ? 1.0 : 0.0; });  // body
    for (double& x : p.v) x = std::tanh(1.3 * x);
    return p.v;
}

std::vector<double> pad()
{
    partial_loop p(200);
    auto warm = [](int h) { return 1.0 / h / (1.0 + std::pow(h / 5.0, 2.0)); };
    p.add(199, 1.0, 0.3, warm);
    p.add(200, 1.0, 1.7, warm);
    p.add(201, 1.0, 4.1, warm);
    p.add(400, 0.35, 2.2, warm);  // an octave above, softly
    return p.v;
}

std::vector<double> lead()
{
    partial_loop p(200);
    // Pulse of 30 % duty: harmonic h has amplitude sin(pi h d) / h.
    auto pulse = [](int h) { return std::sin(std::numbers::pi * h * 0.3) / h / (1.0 + std::pow(h / 12.0, 2.0)); };
    p.add(200, 1.0, 0.0, pulse);
    p.add(201, 0.7, 2.0, pulse);
    return p.v;
}

// Plucked string: a noise burst recirculating through a softening delay line
// one cycle long.
std::vector<double> pluck()
{
    std::vector<double> v(samples_for(1.3));
    std::vector<double> line(synth_cycle);
    noise_source n(0x2545F491u);
    double lp = 0;
    for (double& x : line) {
        lp += 0.6 * (n.next() - lp);
        x = lp;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        std::size_t next = (k + 1) % line.size();
        double out = line[k];
        line[k] = 0.996 * 0.5 * (line[k] + line[next]);
        k = next;
        v[i] = out;
    }
    soften_edges(v, 16, 3000);
    return v;
}

// Two-operator FM: a soft electric-piano bell.
std::vector<double> bell()
{
    std::vector<double> v(samples_for(1.6));
    const double f = c4_rate / synth_cycle;
    for (std::size_t i = 0; i < v.size(); ++i) {
        double t = static_cast<double>(i) / c4_rate;
        double index = 2.2 * std::exp(-t / 0.25);
        double mod = std::sin(two_pi * f * t) * index;
        double body = std::sin(two_pi * f * t + mod) * std::exp(-t / 0.7);
        double tine = 0.25 * std::sin(two_pi * 4.0 * f * t) * std::exp(-t / 0.08);
        v[i] = body + tine;
    }
    soften_edges(v, 24, 3000);
    return v;
}

// Soft clipping after a gain: louder for the same peak, the way a snare is
// driven through a compressor.
std::vector<double> drive(std::vector<double> v, double gain)
{
    double m = 1e-9;
    for (double x : v) m = std::max(m, std::abs(x));
    for (double& x : v) x = std::tanh(gain * x / m);
    return v;
}

xm_instrument make(const char* name, std::vector<double> wave, bool looped)
{
    xm_instrument ins;
    ins.name = name;
    ins.sample.name = name;
    ins.sample.data = to_pcm(wave);
    ins.sample.relative_note = synth_relative_note;
    ins.sample.finetune = synth_finetune;
    if (looped) {
        ins.sample.loop = xm_loop::forward;
        ins.sample.loop_start = 0;
        ins.sample.loop_length = static_cast<std::uint32_t>(ins.sample.data.size());
    }
    return ins;
}

xm_envelope envelope(std::initializer_list<xm_envelope_point> points, int sustain)
{
    xm_envelope e;
    e.points = points;
    e.sustain = sustain;
    return e;
}

}  // namespace

std::vector<xm_instrument> synthesize_instruments()
{
    std::vector<xm_instrument> all;
    all.push_back(make("kick", kick(), false));
    all.push_back(make("snare", drive(snare(), 3.0), false));
    all.push_back(make("clap", drive(clap(), 2.5), false));
    all.push_back(make("closed hat", drive(hat(0.09, 0.025, 0x0BADF00Du), 2.0), false));
    all.push_back(make("open hat", drive(hat(0.45, 0.16, 0x0DDBA11u), 2.0), false));
    all.push_back(make("crash", crash(), false));

    xm_instrument b = make("bass", bass(), true);
    b.volume_envelope = envelope({{0, 64}, {5, 52}, {30, 40}}, 2);
    b.fadeout = 2400;
    all.push_back(std::move(b));

    xm_instrument p = make("pad", pad(), true);
    p.volume_envelope = envelope({{0, 0}, {45, 64}, {110, 52}}, 2);
    p.fadeout = 350;
    p.vibrato_type = 0;
    p.vibrato_sweep = 120;
    p.vibrato_depth = 2;
    p.vibrato_rate = 6;
    all.push_back(std::move(p));

    xm_instrument l = make("lead", lead(), true);
    l.volume_envelope = envelope({{0, 0}, {2, 64}, {14, 50}, {60, 42}}, 3);
    l.fadeout = 1400;
    l.vibrato_type = 0;
    l.vibrato_sweep = 60;
    l.vibrato_depth = 5;
    l.vibrato_rate = 12;
    all.push_back(std::move(l));

    all.push_back(make("pluck", pluck(), false));
    all.push_back(make("bell", bell(), false));
    return all;
}

}  // namespace tarlo::datagen
