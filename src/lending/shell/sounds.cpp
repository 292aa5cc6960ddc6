/*
 * Synthesises the three built-in sounds as complete WAV files held in memory. generate lays out
 * struck notes for a sound, render mixes them into floating tracks scaled to a fixed peak,
 * quantize packs those tracks into interleaved PCM, and makeWave adds the RIFF header. soundFormat
 * sets each sound's channels, bit depth and length. soundWave builds all three waves on its first
 * call and hands out references afterwards.
 */
#include "lending/shell/sounds.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace lendora::shell {

namespace {

constexpr int SampleRate = 22050;

// One struck note: partials of the fundamental, each dying away on its own time constant.
struct Partial {
    // The partial's frequency is the note frequency times ratio.
    double ratio;
    double level;
    // The time constant of the exponential decay: after one decaySeconds the partial is down to
    // about 37%.
    double decaySeconds;
};

struct Note {
    double start;     // seconds
    double frequency; // Hz
    double level;
    double pan; // -1 left .. 1 right; ignored in mono
    std::vector<Partial> partials;
};

// Renders the notes into `channels` float tracks of `frames` samples, scaled so that the loudest
// sample reaches `peak`, with the last few milliseconds faded out so that a cut never clicks.
std::vector<std::vector<double>> render(const std::vector<Note>& notes, int channels, int frames, double peak) {
    std::vector<std::vector<double>> tracks(channels, std::vector<double>(frames, 0.0));
    const double attack = 0.004;
    for (const Note& note : notes) {
        // Truncation puts a note at a whole frame. For example, a start of 0.15 s becomes frame
        // 3307, because 3307.5 is truncated.
        const int first = int(note.start * SampleRate);
        for (int i = first; i < frames; ++i) {
            const double t = double(i - first) / SampleRate;
            double value = 0.0;
            for (const Partial& p : note.partials) {
                value += p.level * std::exp(-t / p.decaySeconds) *
                         std::sin(2 * std::numbers::pi * note.frequency * p.ratio * t);
            }
            // The 4 ms linear attack avoids a click at the onset. For example, at t = 0.002 s the
            // note is at half level.
            value *= note.level * std::min(1.0, t / attack);
            if (channels == 1) {
                tracks[0][i] += value;
            } else {
                // Constant-power pan.
                const double angle = (note.pan + 1) * std::numbers::pi / 4;
                tracks[0][i] += value * std::cos(angle);
                tracks[1][i] += value * std::sin(angle);
            }
        }
    }
    double loudest = 0.0;
    for (const auto& track : tracks) {
        for (double v : track) {
            loudest = std::max(loudest, std::abs(v));
        }
    }
    const int fade = SampleRate / 50;
    for (auto& track : tracks) {
        for (int i = 0; i < frames; ++i) {
            // Dividing by the loudest sample across all channels keeps the balance between
            // channels. All-silent tracks stay at zero.
            double v = loudest > 0 ? track[i] * peak / loudest : 0.0;
            if (i >= frames - fade) {
                // The fade covers 441 frames (20 ms). The final frame is multiplied by 0, and the
                // first faded frame by 440/441.
                v *= double(frames - 1 - i) / fade;
            }
            track[i] = v;
        }
    }
    return tracks;
}

QByteArray quantize(const std::vector<std::vector<double>>& tracks, int bitsPerSample) {
    const int channels = int(tracks.size());
    // Needs at least one track. Every track has the same length, and samples are written frame by
    // frame with channels interleaved.
    const int frames = int(tracks.front().size());
    QByteArray pcm;
    pcm.reserve(frames * channels * bitsPerSample / 8);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const double v = std::clamp(tracks[c][i], -1.0, 1.0);
            if (bitsPerSample == 8) {
                // 8-bit WAV samples are unsigned around 128, so −1 maps to 1, 0 to 128 and 1 to
                // 255.
                pcm.append(char(quint8(std::lround(128 + v * 127))));
            } else {
                // 16-bit samples are signed and written little-endian, as WAV requires.
                const auto sample = qint16(std::lround(v * 32767));
                char bytes[2];
                qToLittleEndian(sample, bytes);
                pcm.append(bytes, 2);
            }
        }
    }
    return pcm;
}

// A mellow tone with a little warmth: the refusal knock.
std::vector<Partial> knock() {
    return {{1.0, 1.0, 0.09}, {2.0, 0.35, 0.05}, {3.0, 0.12, 0.03}};
}

// Bell-like partials that ring on: warning and information chimes.
std::vector<Partial> bell(double ring) {
    return {{1.0, 1.0, ring}, {2.0, 0.30, ring / 2.5}, {3.0, 0.12, ring / 4}, {4.2, 0.06, ring / 8}};
}

QByteArray generate(Sound sound) {
    const SoundFormat format = soundFormat(sound);
    std::vector<Note> notes;
    switch (sound) {
    case Sound::Refusal: // E5 falling to A4
        notes = {{0.00, 659.25, 1.0, 0, knock()}, {0.15, 440.00, 1.0, 0, knock()}};
        for (Partial& p : notes.back().partials) {
            // The second knock rings 1.4 times longer than the first.
            p.decaySeconds *= 1.4;
        }
        break;
    case Sound::Warning: // G5 then E5, from left to right
        notes = {{0.00, 783.99, 1.0, -0.35, bell(0.45)}, {0.38, 659.25, 1.0, 0.35, bell(0.50)}};
        break;
    case Sound::Information: // C5 E5 G5 rising, the last one ringing
        notes = {
            {0.00, 523.25, 0.8, 0, bell(0.30)}, {0.13, 659.25, 0.8, 0, bell(0.30)}, {0.26, 783.99, 1.0, 0, bell(0.42)}};
        break;
    case Sound::None:
        return {};
    }
    // Peak 0.8 leaves headroom below full scale before quantizing.
    const auto tracks = render(notes, format.channels, format.frames, 0.8);
    return makeWave(format, quantize(tracks, format.bitsPerSample));
}

} // namespace

SoundFormat soundFormat(Sound sound) {
    // Frame counts are even so that 8-bit mono data needs no pad byte.
    switch (sound) {
    case Sound::Refusal:
        return {1, 8, SampleRate, 9922}; // 0.45 s
    case Sound::Warning:
        return {2, 16, SampleRate, 29768}; // 1.35 s
    case Sound::Information:
        return {1, 8, SampleRate, 30870}; // 1.40 s
    case Sound::None:
        break;
    }
    return {};
}

const QByteArray& soundWave(Sound sound) {
    // Static initialisation builds all three waves exactly once, on the first call from any
    // thread. The array order must match the switch below.
    static const std::array<QByteArray, 3> waves{generate(Sound::Refusal), generate(Sound::Warning),
                                                 generate(Sound::Information)};
    static const QByteArray none;
    switch (sound) {
    case Sound::Refusal:
        return waves[0];
    case Sound::Warning:
        return waves[1];
    case Sound::Information:
        return waves[2];
    case Sound::None:
        break;
    }
    return none;
}

QByteArray makeWave(const SoundFormat& format, const QByteArray& pcm) {
    const auto u32 = [](QByteArray& out, quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.append(b, 4);
    };
    const auto u16 = [](QByteArray& out, quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.append(b, 2);
    };
    const auto dataSize = quint32(pcm.size());
    // RIFF chunks are padded to even length, but the data size field still records the unpadded
    // byte count.
    const quint32 pad = dataSize % 2;
    // Bytes per frame. For example, stereo 16-bit gives 4, which makes the byte rate 22050 × 4 =
    // 88200.
    const auto blockAlign = quint16(format.channels * format.bitsPerSample / 8);

    QByteArray wave;
    wave.reserve(44 + pcm.size() + 1);
    wave.append("RIFF", 4);
    // The RIFF size counts "WAVE" plus the fmt chunk (8-byte header and 16 bytes) plus the data
    // chunk. For mono 8-bit Refusal, with 9922 data bytes, that is 4 + 24 + 9930 = 9958.
    u32(wave, 4 + (8 + 16) + (8 + dataSize + pad));
    wave.append("WAVE", 4);
    wave.append("fmt ", 4);
    u32(wave, 16);
    u16(wave, 1); // PCM
    u16(wave, quint16(format.channels));
    u32(wave, quint32(format.sampleRate));
    u32(wave, quint32(format.sampleRate) * blockAlign);
    u16(wave, blockAlign);
    u16(wave, quint16(format.bitsPerSample));
    wave.append("data", 4);
    u32(wave, dataSize);
    wave.append(pcm);
    if (pad != 0) {
        wave.append('\0');
    }
    return wave;
}

} // namespace lendora::shell
