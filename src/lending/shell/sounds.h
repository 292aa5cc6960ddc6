#pragma once

#include "core/notice.h"

#include <QByteArray>

namespace lendora::shell {

// The PCM layout of one built-in sound.
struct SoundFormat {
    int channels = 0;
    int bitsPerSample = 0;
    int sampleRate = 0;
    int frames = 0; // samples per channel

    double seconds() const { return sampleRate > 0 ? double(frames) / sampleRate : 0.0; }
    int bytesPerFrame() const { return channels * bitsPerSample / 8; }
};

// 101: about 0.45 s, mono, 8 bit; 102: about 1.35 s, stereo, 16 bit; 103: about 1.4 s, mono, 8 bit;
// all 22050 Hz PCM. Sound::None has no format (all zero).
SoundFormat soundFormat(Sound sound);

// The complete RIFF/WAVE file of a built-in sound, made once and kept; empty for Sound::None.
// 101 is a short falling two-note knock, 102 a two-tone bell ("ding-dong") from left to right, 103 a
// rising three-note chime.
const QByteArray& soundWave(Sound sound);

// A RIFF/WAVE file around `pcm` (8-bit samples unsigned, 16-bit signed little-endian, channels
// interleaved); a pad byte follows odd-sized data as RIFF requires.
QByteArray makeWave(const SoundFormat& format, const QByteArray& pcm);

} // namespace lendora::shell
