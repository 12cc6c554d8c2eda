// Synthesises every sound clip of the game as a WAV file (mono, 16-bit, 22050 Hz).
//
//   gen-sounds OUT_DIR
//
// Writes OUT_DIR/<clip>.wav for each clip name below. The output is deterministic:
// the only randomness comes from a fixed-seed generator that is reset per clip.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 22050;
constexpr double kTau = 2.0 * std::numbers::pi;

// xorshift32 with a fixed seed, so every run writes identical files.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : s_(seed ? seed : 1u) {}
  double Uniform() {  // [0, 1)
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return (s_ >> 8) * (1.0 / 16777216.0);
  }
  double Bipolar() { return Uniform() * 2.0 - 1.0; }

 private:
  std::uint32_t s_;
};

enum class Wave { Sine, Triangle, Soft };  // Soft: sine with a little 2nd and 3rd harmonic

double Osc(Wave w, double phase) {
  switch (w) {
    case Wave::Sine:
      return std::sin(phase);
    case Wave::Triangle: {
      double p = std::fmod(phase / kTau, 1.0);
      if (p < 0) p += 1.0;
      return p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
    }
    case Wave::Soft:
      return (std::sin(phase) + 0.25 * std::sin(2 * phase) + 0.1 * std::sin(3 * phase)) / 1.35;
  }
  return 0;
}

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

struct Tone {
  double freq = 440;      // start frequency (Hz)
  double freqEnd = 0;     // end frequency; 0 = no glide
  double start = 0;       // seconds
  double dur = 0.2;       // seconds, total length including the decay
  double amp = 0.5;
  double attack = 0.005;  // seconds
  double decay = 0.1;     // exponential decay time constant (seconds)
  double vibrato = 0;     // depth as a fraction of the frequency
  double vibratoHz = 6;
  Wave wave = Wave::Sine;
};

class Clip {
 public:
  explicit Clip(double seconds, bool loop = false)
      : buf_(static_cast<std::size_t>(seconds * kRate), 0.0), loop_(loop) {}

  double Seconds() const { return static_cast<double>(buf_.size()) / kRate; }

  void Add(long i, double v) {
    if (loop_) {
      long n = static_cast<long>(buf_.size());
      i = ((i % n) + n) % n;
    } else if (i < 0 || i >= static_cast<long>(buf_.size())) {
      return;
    }
    buf_[static_cast<std::size_t>(i)] += v;
  }

  // Adds one enveloped tone. The envelope is a short linear attack, an exponential
  // decay and a 10 ms linear release at the end so the tone never stops abruptly.
  void AddTone(const Tone& t) {
    // Partials at or above the Nyquist limit would fold back as harsh aliases: drop them.
    double top = std::max(t.freq, t.freqEnd) * (1.0 + t.vibrato);
    if (top > 0.45 * kRate) return;
    long first = static_cast<long>(t.start * kRate);
    long n = static_cast<long>(t.dur * kRate);
    double phase = 0;
    double release = std::min(0.010, t.dur * 0.3);
    for (long k = 0; k < n; ++k) {
      double time = static_cast<double>(k) / kRate;
      double f = t.freq;
      if (t.freqEnd > 0) {
        double x = time / t.dur;
        f = t.freq * std::pow(t.freqEnd / t.freq, x);  // exponential glide
      }
      if (t.vibrato > 0) f *= 1.0 + t.vibrato * std::sin(kTau * t.vibratoHz * time);
      phase += kTau * f / kRate;
      double env = time < t.attack ? time / t.attack : std::exp(-(time - t.attack) / t.decay);
      double tail = t.dur - time;
      if (tail < release) env *= tail / release;
      Add(first + k, t.amp * env * Osc(t.wave, phase));
    }
  }

  // A bell-like note: a few inharmonic partials that die away at different rates.
  void AddBell(double freq, double start, double dur, double amp) {
    static constexpr double ratios[] = {1.0, 2.0, 2.76, 4.07};
    static constexpr double gains[] = {1.0, 0.45, 0.3, 0.12};
    for (int i = 0; i < 4; ++i) {
      Tone t;
      t.freq = freq * ratios[i];
      t.start = start;
      t.dur = dur;
      t.amp = amp * gains[i];
      t.attack = 0.003;
      t.decay = dur * 0.35 / (1.0 + i * 0.8);
      AddTone(t);
    }
  }

  // Band-limited noise burst (state-variable filter, band-pass output).
  void AddNoise(Rng& rng, double start, double dur, double amp, double centerHz, double q,
                double attack = 0.002, double decay = 0.05, double centerEndHz = 0) {
    long first = static_cast<long>(start * kRate);
    long n = static_cast<long>(dur * kRate);
    double low = 0, band = 0;
    double damp = 1.0 / q;
    double release = std::min(0.008, dur * 0.3);
    for (long k = 0; k < n; ++k) {
      double time = static_cast<double>(k) / kRate;
      double c = centerHz;
      if (centerEndHz > 0) c = centerHz * std::pow(centerEndHz / centerHz, time / dur);
      double f = 2.0 * std::sin(std::numbers::pi * std::min(c, kRate / 6.0) / kRate);
      double in = rng.Bipolar();
      low += f * band;
      double high = in - low - damp * band;
      band += f * high;
      double env = time < attack ? time / attack : std::exp(-(time - attack) / decay);
      double tail = dur - time;
      if (tail < release) env *= tail / release;
      Add(first + k, amp * env * band);
    }
  }

  // Scales the clip so its peak is `peak`, then fades the first and last few ms.
  void Finish(double peak) {
    double m = 0;
    for (double v : buf_) m = std::max(m, std::abs(v));
    double g = m > 0 ? peak / m : 0;
    for (double& v : buf_) v *= g;
    if (loop_) return;  // a loop must join itself seamlessly: no fades
    long fade = std::min<long>(static_cast<long>(0.004 * kRate), static_cast<long>(buf_.size() / 4));
    long n = static_cast<long>(buf_.size());
    for (long i = 0; i < fade; ++i) {
      double w = static_cast<double>(i) / fade;
      buf_[static_cast<std::size_t>(i)] *= w;
      buf_[static_cast<std::size_t>(n - 1 - i)] *= w;
    }
  }

  bool Write(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary);
    if (!out) return false;
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&](std::uint16_t v) {
      out.put(static_cast<char>(v & 0xff));
      out.put(static_cast<char>(v >> 8));
    };
    std::uint32_t dataBytes = static_cast<std::uint32_t>(buf_.size() * 2);
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(kRate);
    u32(kRate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    for (double v : buf_) {
      double c = std::clamp(v, -1.0, 1.0);
      u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(c * 32767.0))));
    }
    return static_cast<bool>(out);
  }

 private:
  std::vector<double> buf_;
  bool loop_;
};

// ---------------------------------------------------------------- the clips

// Button click: a short, soft pop.
Clip Dianan(Rng& rng) {
  Clip c(0.11);
  Tone t;
  t.freq = 880;
  t.freqEnd = 330;
  t.dur = 0.09;
  t.amp = 0.8;
  t.attack = 0.002;
  t.decay = 0.025;
  c.AddTone(t);
  c.AddNoise(rng, 0, 0.03, 0.25, 2500, 1.5, 0.001, 0.006);
  c.Finish(0.7);
  return c;
}

// A link cell joins the chain: a small rising bubble blip.
Clip Anya(Rng& rng) {
  Clip c(0.14);
  Tone t;
  t.freq = 520;
  t.freqEnd = 1040;
  t.dur = 0.12;
  t.amp = 0.7;
  t.attack = 0.004;
  t.decay = 0.05;
  t.wave = Wave::Soft;
  c.AddTone(t);
  c.AddNoise(rng, 0, 0.02, 0.1, 3000, 2, 0.001, 0.005);
  c.Finish(0.65);
  return c;
}

// Sparkles: a burst of faint high pings spread over [start, start + span].
void Sparkle(Clip& c, Rng& rng, double start, double span, int count, double amp) {
  static constexpr int pent[] = {84, 86, 88, 91, 93, 96, 98, 100};
  for (int i = 0; i < count; ++i) {
    Tone t;
    t.freq = NoteHz(pent[static_cast<int>(rng.Uniform() * 8) % 8]);
    t.start = start + rng.Uniform() * span;
    t.dur = 0.18;
    t.amp = amp * (0.5 + 0.5 * rng.Uniform());
    t.attack = 0.002;
    t.decay = 0.04;
    c.AddTone(t);
  }
}

// A chain of 3-5 cleared: a quick three-note arpeggio with a little shimmer.
Clip Xiaochu1(Rng& rng) {
  Clip c(0.5);
  const int notes[] = {76, 79, 84};
  for (int i = 0; i < 3; ++i) {
    Tone t;
    t.freq = NoteHz(notes[i]);
    t.start = i * 0.05;
    t.dur = 0.4 - i * 0.05;
    t.amp = 0.45;
    t.decay = 0.09;
    t.wave = Wave::Triangle;
    c.AddTone(t);
  }
  c.AddNoise(rng, 0, 0.25, 0.15, 6000, 3, 0.005, 0.06);
  Sparkle(c, rng, 0.1, 0.25, 4, 0.12);
  c.Finish(0.7);
  return c;
}

// A chain of 6 or more cleared: a longer arpeggio over a soft thump.
Clip Xiaochu2(Rng& rng) {
  Clip c(0.75);
  Tone thump;
  thump.freq = 160;
  thump.freqEnd = 70;
  thump.dur = 0.2;
  thump.amp = 0.5;
  thump.decay = 0.06;
  c.AddTone(thump);
  const int notes[] = {72, 76, 79, 84, 88};
  for (int i = 0; i < 5; ++i) {
    Tone t;
    t.freq = NoteHz(notes[i]);
    t.start = i * 0.045;
    t.dur = 0.55 - i * 0.04;
    t.amp = 0.4;
    t.decay = 0.12;
    t.wave = Wave::Triangle;
    c.AddTone(t);
  }
  c.AddNoise(rng, 0, 0.4, 0.18, 7000, 3, 0.005, 0.1);
  Sparkle(c, rng, 0.15, 0.4, 8, 0.12);
  c.Finish(0.75);
  return c;
}

// Praise chimes: `level` 1..5 adds notes, harmonics, a held chord and sparkle.
Clip Praise(Rng& rng, int level) {
  static constexpr int ladder[] = {72, 76, 79, 84, 88, 91};  // C E G C E G
  const double lengths[] = {0.5, 0.6, 0.75, 0.95, 1.2};
  Clip c(lengths[level - 1]);
  int count = level + 1;
  double step = 0.07;
  for (int i = 0; i < count; ++i) {
    double start = i * step;
    double dur = c.Seconds() - start;
    c.AddBell(NoteHz(ladder[i]), start, dur, 0.35);
    if (level >= 3) {  // a soft triangle doubling an octave below
      Tone t;
      t.freq = NoteHz(ladder[i] - 12);
      t.start = start;
      t.dur = dur;
      t.amp = 0.15;
      t.decay = 0.15;
      t.wave = Wave::Triangle;
      c.AddTone(t);
    }
  }
  if (level >= 4) {  // held major chord under the last note
    const int chord[] = {60, 64, 67};
    for (int n : chord) {
      Tone t;
      t.freq = NoteHz(n);
      t.start = count * step - 0.05;
      t.dur = c.Seconds() - t.start;
      t.amp = 0.12;
      t.attack = 0.03;
      t.decay = 0.3;
      t.wave = Wave::Soft;
      c.AddTone(t);
    }
  }
  if (level >= 5) Sparkle(c, rng, 0.3, 0.7, 14, 0.1);
  if (level >= 4) c.AddNoise(rng, 0.05, 0.5, 0.08, 8000, 2, 0.05, 0.15);
  c.Finish(0.6 + 0.04 * level);
  return c;
}

// A plot matures: two warm bells a major third apart, then the fifth.
Clip Chengshu(Rng& rng) {
  Clip c(0.75);
  c.AddBell(NoteHz(79), 0.0, 0.75, 0.4);
  c.AddBell(NoteHz(83), 0.1, 0.65, 0.4);
  c.AddBell(NoteHz(86), 0.2, 0.55, 0.35);
  Sparkle(c, rng, 0.25, 0.3, 4, 0.08);
  c.Finish(0.7);
  return c;
}

// A coin ping: bright metallic partials with a fast decay.
void Coin(Clip& c, double freq, double start, double amp) {
  static constexpr double ratios[] = {1.0, 2.41, 3.9, 5.43};
  for (int i = 0; i < 4; ++i) {
    Tone t;
    t.freq = freq * ratios[i];
    t.start = start;
    t.dur = 0.25;
    t.amp = amp / (1 + i);
    t.attack = 0.001;
    t.decay = 0.07 / (1 + i * 0.5);
    c.AddTone(t);
  }
}

// Red envelope collected: a jingle of coins.
Clip Hongbao(Rng& rng) {
  Clip c(0.8);
  for (int i = 0; i < 9; ++i) {
    double start = i * 0.06 + rng.Uniform() * 0.03;
    double freq = 1800 + rng.Uniform() * 900;
    Coin(c, freq, start, 0.3 * (1.0 - i * 0.06));
    c.AddNoise(rng, start, 0.03, 0.1, 7000, 2, 0.001, 0.008);
  }
  c.Finish(0.7);
  return c;
}

// A growth tick: an upward "bloop" with a little wobble.
Clip Chengzhang(Rng& rng) {
  Clip c(0.5);
  Tone t;
  t.freq = 300;
  t.freqEnd = 900;
  t.dur = 0.35;
  t.amp = 0.6;
  t.attack = 0.01;
  t.decay = 0.15;
  t.vibrato = 0.03;
  t.vibratoHz = 14;
  t.wave = Wave::Soft;
  c.AddTone(t);
  c.AddBell(NoteHz(88), 0.25, 0.25, 0.2);
  c.AddNoise(rng, 0, 0.2, 0.05, 1500, 2, 0.02, 0.05, 4000);
  c.Finish(0.65);
  return c;
}

// Reward claimed: a short triad fanfare followed by a coin.
Clip Lingjiang(Rng& rng) {
  Clip c(0.92);
  const int notes[] = {67, 72, 76, 79};
  const double starts[] = {0.0, 0.09, 0.18, 0.27};
  for (int i = 0; i < 4; ++i) {
    Tone t;
    t.freq = NoteHz(notes[i]);
    t.start = starts[i];
    t.dur = i == 3 ? 0.65 : 0.2;
    t.amp = 0.4;
    t.attack = 0.008;
    t.decay = i == 3 ? 0.25 : 0.08;
    t.wave = Wave::Triangle;
    t.vibrato = i == 3 ? 0.006 : 0;
    c.AddTone(t);
    Tone o = t;
    o.freq *= 2;
    o.amp = 0.1;
    o.wave = Wave::Sine;
    c.AddTone(o);
  }
  Coin(c, 2400, 0.3, 0.25);
  Sparkle(c, rng, 0.3, 0.4, 6, 0.08);
  c.Finish(0.72);
  return c;
}

// Online reward claimed: a quick two-note "ding-ding" (a tick mark).
Clip Gou(Rng&) {
  Clip c(0.38);
  c.AddBell(NoteHz(79), 0.0, 0.2, 0.4);
  c.AddBell(NoteHz(84), 0.08, 0.3, 0.45);
  c.Finish(0.65);
  return c;
}

// The fertilise dialog opens: a magical swell up to a bright chord.
Clip Shifeiyuyin(Rng& rng) {
  Clip c(0.85);
  c.AddNoise(rng, 0, 0.45, 0.25, 600, 1.5, 0.3, 0.2, 5000);
  const int notes[] = {72, 74, 76, 79, 81, 84};
  for (int i = 0; i < 6; ++i) {
    Tone t;
    t.freq = NoteHz(notes[i]);
    t.start = 0.05 + i * 0.05;
    t.dur = 0.2;
    t.amp = 0.2;
    t.decay = 0.06;
    c.AddTone(t);
  }
  c.AddBell(NoteHz(84), 0.35, 0.5, 0.35);
  c.AddBell(NoteHz(88), 0.35, 0.5, 0.25);
  c.Finish(0.65);
  return c;
}

// Fertiliser spread on the farm: grains sprinkling down with falling twinkles.
Clip Shifei(Rng& rng) {
  Clip c(0.9);
  for (int i = 0; i < 30; ++i) {
    double start = rng.Uniform() * 0.7;
    c.AddNoise(rng, start, 0.04, 0.22, 3000 + rng.Uniform() * 4000, 4, 0.001, 0.01);
  }
  const int notes[] = {96, 93, 91, 88, 86, 84};
  for (int i = 0; i < 6; ++i) {
    Tone t;
    t.freq = NoteHz(notes[i]);
    t.start = 0.1 + i * 0.1;
    t.dur = 0.18;
    t.amp = 0.15;
    t.decay = 0.05;
    c.AddTone(t);
  }
  c.Finish(0.6);
  return c;
}

// One wheel tick: a woody click with a tiny high blip.
void Tick(Clip& c, Rng& rng, double start, double amp, double pitch) {
  c.AddNoise(rng, start, 0.025, amp, 2200 * pitch, 3, 0.0008, 0.006);
  Tone t;
  t.freq = 1800 * pitch;
  t.start = start;
  t.dur = 0.03;
  t.amp = amp * 0.5;
  t.attack = 0.001;
  t.decay = 0.008;
  c.AddTone(t);
}

// The wheel spins: an even tick loop of 2 s (it repeats seamlessly).
Clip Zhuanpan1(Rng& rng) {
  Clip c(2.0, true);
  for (int i = 0; i < 24; ++i) Tick(c, rng, i * (2.0 / 24), 0.5, i % 2 ? 0.92 : 1.0);
  c.Finish(0.55);
  return c;
}

// The wheel stops: slowing ticks, then a bright win chord.
Clip Zhuanpan2(Rng& rng) {
  Clip c(1.0);
  const double ticks[] = {0.0, 0.1, 0.22, 0.37};
  for (double s : ticks) Tick(c, rng, s, 0.45, 1.0);
  const int chord[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) c.AddBell(NoteHz(chord[i]), 0.45 + i * 0.03, 0.55 - i * 0.03, 0.3);
  Sparkle(c, rng, 0.5, 0.4, 6, 0.08);
  c.Finish(0.72);
  return c;
}

// A plot is unlocked: a soft dig thud, then a rising chime.
Clip Kaiken(Rng& rng) {
  Clip c(0.75);
  Tone thud;
  thud.freq = 140;
  thud.freqEnd = 55;
  thud.dur = 0.22;
  thud.amp = 0.7;
  thud.attack = 0.002;
  thud.decay = 0.06;
  c.AddTone(thud);
  c.AddNoise(rng, 0, 0.15, 0.5, 500, 1.2, 0.002, 0.04);
  const int notes[] = {72, 76, 79, 84};
  for (int i = 0; i < 4; ++i) c.AddBell(NoteHz(notes[i]), 0.18 + i * 0.07, 0.4, 0.25);
  c.Finish(0.72);
  return c;
}

// A plot is watered: a few bubbly droplets.
Clip Cuishu(Rng& rng) {
  Clip c(0.6);
  const double starts[] = {0.0, 0.09, 0.16, 0.27, 0.36};
  for (int i = 0; i < 5; ++i) {
    Tone t;
    t.freq = 500 + rng.Uniform() * 400;
    t.freqEnd = t.freq * 2.2;
    t.start = starts[i];
    t.dur = 0.07;
    t.amp = 0.5;
    t.attack = 0.003;
    t.decay = 0.025;
    c.AddTone(t);
  }
  c.AddNoise(rng, 0, 0.5, 0.08, 4000, 1, 0.05, 0.2);
  c.Finish(0.65);
  return c;
}

// A redemption succeeds: a cash register "clack" and two bright bells.
Clip Tixian(Rng& rng) {
  Clip c(0.9);
  c.AddNoise(rng, 0.0, 0.05, 0.6, 1800, 2, 0.001, 0.012);
  c.AddNoise(rng, 0.07, 0.05, 0.5, 1400, 2, 0.001, 0.012);
  c.AddNoise(rng, 0.16, 0.12, 0.3, 5000, 1, 0.002, 0.03);  // drawer slide
  c.AddBell(NoteHz(93), 0.2, 0.7, 0.4);
  c.AddBell(NoteHz(98), 0.28, 0.62, 0.35);
  Coin(c, 2600, 0.32, 0.15);
  Coin(c, 2100, 0.4, 0.12);
  c.Finish(0.72);
  return c;
}

// One lucky-draw step: a short, bright blip.
Clip Choujiang1(Rng& rng) {
  Clip c(0.1);
  Tone t;
  t.freq = NoteHz(88);
  t.dur = 0.09;
  t.amp = 0.6;
  t.attack = 0.002;
  t.decay = 0.03;
  t.wave = Wave::Triangle;
  c.AddTone(t);
  c.AddNoise(rng, 0, 0.02, 0.15, 5000, 2, 0.001, 0.005);
  c.Finish(0.6);
  return c;
}

// The lucky draw stops on a prize: an arpeggio into a held chord with sparkle.
Clip Choujiang2(Rng& rng) {
  Clip c(1.0);
  const int notes[] = {72, 76, 79, 84, 88};
  for (int i = 0; i < 5; ++i) c.AddBell(NoteHz(notes[i]), i * 0.06, 1.0 - i * 0.06, 0.3);
  const int chord[] = {60, 67, 76};
  for (int n : chord) {
    Tone t;
    t.freq = NoteHz(n);
    t.start = 0.25;
    t.dur = 0.75;
    t.amp = 0.12;
    t.attack = 0.03;
    t.decay = 0.25;
    t.wave = Wave::Soft;
    c.AddTone(t);
  }
  Sparkle(c, rng, 0.3, 0.5, 10, 0.09);
  c.Finish(0.72);
  return c;
}

// Daily sign-in: a gentle three-note chime.
Clip Qiandao(Rng&) {
  Clip c(0.65);
  c.AddBell(NoteHz(76), 0.0, 0.65, 0.35);
  c.AddBell(NoteHz(79), 0.12, 0.53, 0.35);
  c.AddBell(NoteHz(84), 0.24, 0.41, 0.4);
  c.Finish(0.65);
  return c;
}

// Background music: 8 bars at 120 bpm (16 s) in C major pentatonic, looping
// seamlessly (notes that ring past the end wrap round to the start).
Clip Bgm(Rng& rng) {
  constexpr double beat = 0.5;
  Clip c(16.0, true);
  // Chords per bar (root note for the bass, and a soft pad triad).
  const int roots[8] = {48, 45, 41, 43, 48, 45, 41, 43};  // C Am F G | C Am F G
  const int pads[8][3] = {{60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {55, 59, 62},
                          {60, 64, 67}, {57, 60, 64}, {57, 60, 65}, {55, 59, 62}};
  // Melody as (midi, beats), 0 = rest; pentatonic C D E G A. Four beats per bar.
  struct N {
    int note;
    double beats;
  };
  const std::vector<N> melody = {
      {76, 1},   {79, 1},   {81, 1},   {79, 1},     // bar 1
      {76, 1.5}, {74, 0.5}, {72, 2},               // bar 2
      {69, 1},   {72, 1},   {74, 1},   {76, 1},     // bar 3
      {74, 3},   {0, 1},                           // bar 4
      {76, 1},   {79, 1},   {84, 1},   {81, 1},     // bar 5
      {79, 1.5}, {76, 0.5}, {74, 2},               // bar 6
      {72, 1},   {74, 1},   {76, 0.5}, {74, 0.5}, {69, 1},  // bar 7
      {72, 3},   {0, 1},                           // bar 8
  };
  double t = 0;
  for (const N& n : melody) {
    if (n.note) {
      Tone m;
      m.freq = NoteHz(n.note);
      m.start = t;
      m.dur = n.beats * beat + 0.35;
      m.amp = 0.3;
      m.attack = 0.012;
      m.decay = 0.25 + 0.15 * n.beats;
      m.vibrato = 0.003;
      m.vibratoHz = 5;
      m.wave = Wave::Soft;
      c.AddTone(m);
      Tone o = m;  // a faint octave for a music-box shimmer
      o.freq *= 2;
      o.amp = 0.05;
      o.decay *= 0.5;
      o.wave = Wave::Sine;
      c.AddTone(o);
    }
    t += n.beats * beat;
  }
  for (int bar = 0; bar < 8; ++bar) {
    double b0 = bar * 4 * beat;
    // Bass: root on beats 1 and 3, fifth on beat 3 in even bars for a gentle bounce.
    for (int k = 0; k < 2; ++k) {
      Tone b;
      b.freq = NoteHz(k == 1 && bar % 2 ? roots[bar] + 7 : roots[bar]);
      b.start = b0 + k * 2 * beat;
      b.dur = 2 * beat;
      b.amp = 0.32;
      b.attack = 0.015;
      b.decay = 0.35;
      b.wave = Wave::Triangle;
      c.AddTone(b);
    }
    // Pad: soft off-beat chord plucks on beats 2 and 4.
    for (int k : {1, 3}) {
      for (int p : pads[bar]) {
        Tone pd;
        pd.freq = NoteHz(p);
        pd.start = b0 + k * beat;
        pd.dur = 0.4;
        pd.amp = 0.07;
        pd.attack = 0.01;
        pd.decay = 0.12;
        pd.wave = Wave::Sine;
        c.AddTone(pd);
      }
    }
    // A very quiet shaker on every eighth note.
    for (int k = 0; k < 8; ++k)
      c.AddNoise(rng, b0 + k * beat / 2, 0.05, k % 2 ? 0.03 : 0.05, 8000, 2, 0.002, 0.012);
  }
  c.Finish(0.4);
  return c;
}

struct Entry {
  const char* name;
  std::function<Clip(Rng&)> make;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);

  const std::vector<Entry> clips = {
      {"dianan", Dianan},
      {"anya", Anya},
      {"xiaochu1", Xiaochu1},
      {"xiaochu2", Xiaochu2},
      {"good", [](Rng& r) { return Praise(r, 1); }},
      {"great", [](Rng& r) { return Praise(r, 2); }},
      {"accellent", [](Rng& r) { return Praise(r, 3); }},
      {"amazing", [](Rng& r) { return Praise(r, 4); }},
      {"unbelievable", [](Rng& r) { return Praise(r, 5); }},
      {"chengshu", Chengshu},
      {"hongbao", Hongbao},
      {"chengzhang", Chengzhang},
      {"lingjiang", Lingjiang},
      {"gou", Gou},
      {"shifeiyuyin", Shifeiyuyin},
      {"shifei", Shifei},
      {"zhuanpan1", Zhuanpan1},
      {"zhuanpan2", Zhuanpan2},
      {"BGM", Bgm},
      {"kaiken", Kaiken},
      {"cuishu", Cuishu},
      {"tixian", Tixian},
      {"choujiang1", Choujiang1},
      {"choujiang2", Choujiang2},
      {"qiandao", Qiandao},
  };

  int failed = 0;
  std::uint32_t seed = 20240601u;
  for (const Entry& e : clips) {
    Rng rng(seed++);
    Clip clip = e.make(rng);
    std::filesystem::path path = dir / (std::string(e.name) + ".wav");
    if (!clip.Write(path)) {
      std::fprintf(stderr, "gen-sounds: cannot write %s\n", path.c_str());
      ++failed;
      continue;
    }
    std::printf("%-14s %5.2f s\n", e.name, clip.Seconds());
  }
  return failed ? 1 : 0;
}
