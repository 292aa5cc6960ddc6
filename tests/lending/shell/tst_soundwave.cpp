/*
 * Checks the WAV bytes that soundWave builds for each Sound: the 44-byte RIFF header, that
 * QWaveDecoder accepts the result, that the samples are loud enough without clipping and start and
 * end near zero, and that the sounds differ from one another. Three data-driven tests share one
 * table of channels, bits and length per sound. The helpers in the anonymous namespace read
 * little-endian header fields and turn the data chunk into samples. makeWave is also checked
 * directly for the pad byte after odd data, and Sound::None for an empty wave.
 */
#include "lending/shell/sounds.h"

#include <QAudioFormat>
#include <QBuffer>
#include <QSignalSpy>
#include <QTest>
#include <QWaveDecoder>
#include <QtEndian>

using lendora::Sound;
using namespace lendora::shell;

// Lets Sound be used as a QTest column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(lendora::Sound)

namespace {

// Reads four bytes at offset as little-endian; the caller keeps offset + 4 within bytes.
quint32 u32At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

quint16 u16At(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Every sample of every channel, scaled to -1..1.
QList<double> samples(const QByteArray& wave, int bits) {
    QList<double> result;
    // The data chunk starts at byte 44 and its length is the field at 40, so a pad byte after
    // odd-sized data is left out.
    const QByteArray data = wave.mid(44, int(u32At(wave, 40)));
    if (bits == 8) {
        for (char c : data) {
            // 8-bit WAV samples are unsigned with 128 as silence: byte 128 gives 0, 255 gives 1.0
            // and 0 gives -128/127, about -1.008.
            result.append((int(quint8(c)) - 128) / 127.0);
        }
    } else {
        // 16-bit samples are signed little-endian pairs; the i + 1 test skips a lone trailing
        // byte. Channels stay interleaved, so for stereo even indices are left and odd ones right.
        for (int i = 0; i + 1 < data.size(); i += 2) {
            result.append(qFromLittleEndian<qint16>(data.constData() + i) / 32767.0);
        }
    }
    return result;
}

} // namespace

class tst_SoundWave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void headerHasTheFormatAndLength_data();
    void headerHasTheFormatAndLength();
    void qtReadsTheSoundsAsTheyAre_data();
    void qtReadsTheSoundsAsTheyAre();
    void soundsAreAudibleAndEndQuietly_data();
    void soundsAreAudibleAndEndQuietly();
    void theThreeSoundsDiffer();
    void oddDataGetsAPadByte();
    void noSoundHasNoWave();
};

void tst_SoundWave::headerHasTheFormatAndLength_data() {
    // Expected channel count, bits per sample and length in seconds per sound;
    // qtReadsTheSoundsAsTheyAre and soundsAreAudibleAndEndQuietly reuse the same rows.
    QTest::addColumn<Sound>("sound");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<double>("seconds");

    // clang-format off
    QTest::newRow("101 refusal")     << Sound::Refusal     << 1 << 8  << 0.45;
    QTest::newRow("102 warning")     << Sound::Warning     << 2 << 16 << 1.35;
    QTest::newRow("103 information") << Sound::Information << 1 << 8  << 1.40;
    // clang-format on
}

void tst_SoundWave::headerHasTheFormatAndLength() {
    QFETCH(Sound, sound);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(double, seconds);

    const QByteArray wave = soundWave(sound);
    QVERIFY(wave.size() > 44);
    QCOMPARE(wave.left(4), QByteArray("RIFF"));
    // The RIFF size counts everything after its own field, so it is the file size less 8.
    QCOMPARE(u32At(wave, 4), quint32(wave.size() - 8));
    QCOMPARE(wave.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(wave.mid(12, 4), QByteArray("fmt "));
    // A fmt chunk of 16 bytes is plain PCM with no extension.
    QCOMPARE(u32At(wave, 16), 16u);
    QCOMPARE(u16At(wave, 20), quint16(1)); // PCM
    QCOMPARE(u16At(wave, 22), quint16(channels));
    QCOMPARE(u32At(wave, 24), 22050u);
    // Bytes per frame: warning gives 2 * 16 / 8 = 4, so the byte rate at 28 must be 88200; refusal
    // gives 1.
    const int blockAlign = channels * bits / 8;
    QCOMPARE(u32At(wave, 28), quint32(22050 * blockAlign));
    QCOMPARE(u16At(wave, 32), quint16(blockAlign));
    QCOMPARE(u16At(wave, 34), quint16(bits));
    QCOMPARE(wave.mid(36, 4), QByteArray("data"));
    const quint32 dataSize = u32At(wave, 40);
    QCOMPARE(dataSize % blockAlign, 0u);
    // Odd-sized data is followed by one pad byte: 3 data bytes give a 48-byte file.
    QCOMPARE(qsizetype(44 + dataSize + dataSize % 2), wave.size());

    // Length in seconds is frames over the rate: 0.45 s is about 9922 frames, and the 0.005 s
    // tolerance is about 110 frames.
    const double length = double(dataSize / blockAlign) / 22050;
    QVERIFY2(qAbs(length - seconds) < 0.005, qPrintable(QString::number(length)));
    const SoundFormat format = soundFormat(sound);
    QCOMPARE(format.frames, int(dataSize / blockAlign));
    // soundFormat must agree exactly with what the header says, both in frames and in seconds().
    QCOMPARE(format.seconds(), length);
}

void tst_SoundWave::qtReadsTheSoundsAsTheyAre_data() {
    headerHasTheFormatAndLength_data();
}

void tst_SoundWave::qtReadsTheSoundsAsTheyAre() {
    QFETCH(Sound, sound);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(double, seconds);

    // The decoder the sound player's QSoundEffect uses.
    QByteArray wave = soundWave(sound);
    QBuffer buffer(&wave);
    buffer.open(QIODevice::ReadOnly);
    QWaveDecoder decoder(&buffer);
    QSignalSpy known(&decoder, &QWaveDecoder::formatKnown);
    QSignalSpy failed(&decoder, &QWaveDecoder::parsingError);
    QVERIFY(decoder.open(QIODevice::ReadOnly));
    // The decoder reports through signals; waiting for either one keeps a parse failure from
    // stalling until the QTRY timeout.
    QTRY_VERIFY(known.count() == 1 || failed.count() == 1);
    QCOMPARE(failed.count(), 0);

    const QAudioFormat format = decoder.audioFormat();
    QCOMPARE(format.channelCount(), channels);
    QCOMPARE(format.sampleRate(), 22050);
    QCOMPARE(format.sampleFormat(), bits == 8 ? QAudioFormat::UInt8 : QAudioFormat::Int16);
    // duration() is in milliseconds, so the tolerance is 5 ms.
    QVERIFY(qAbs(decoder.duration() - seconds * 1000) < 5);
}

void tst_SoundWave::soundsAreAudibleAndEndQuietly_data() {
    headerHasTheFormatAndLength_data();
}

void tst_SoundWave::soundsAreAudibleAndEndQuietly() {
    QFETCH(Sound, sound);
    QFETCH(int, bits);

    const QList<double> all = samples(soundWave(sound), bits);
    double peak = 0;
    for (double s : all) {
        peak = qMax(peak, qAbs(s));
    }
    // The peak must lie between 0.5 and 0.95 of full scale.
    QVERIFY2(peak > 0.5, "too quiet");
    QVERIFY2(peak < 0.95, "clipped");
    // No click where the sound starts or is cut at its end.
    QVERIFY(qAbs(all.constFirst()) < 0.02);
    QVERIFY(qAbs(all.constLast()) < 0.02);
}

void tst_SoundWave::theThreeSoundsDiffer() {
    QVERIFY(soundWave(Sound::Refusal) != soundWave(Sound::Information));
    // The first 4000 data bytes must differ too, so the sounds differ in content and not only in
    // header or length.
    QVERIFY(soundWave(Sound::Refusal).mid(44, 4000) != soundWave(Sound::Information).mid(44, 4000));

    // The warning is stereo in earnest: its two notes come from different sides.
    const QList<double> stereo = samples(soundWave(Sound::Warning), 16);
    double left = 0;
    double right = 0;
    // Stereo 16-bit samples are interleaved: int(0.3 * 22050) = 6615 frames, times 2 gives 13230
    // samples.
    const int firstNoteEnd = int(0.3 * 22050) * 2;
    for (int i = 0; i < firstNoteEnd; i += 2) {
        left += qAbs(stereo[i]);
        right += qAbs(stereo[i + 1]);
    }
    // The left channel's summed level must exceed the right's by at least 20%.
    QVERIFY(left > right * 1.2);
}

void tst_SoundWave::oddDataGetsAPadByte() {
    // Three bytes of data, an odd size, so a pad byte must follow them.
    const QByteArray wave = makeWave({1, 8, 22050, 3}, QByteArray("\x80\x90\x70", 3));
    QCOMPARE(wave.size(), 44 + 3 + 1);
    QCOMPARE(u32At(wave, 4), quint32(wave.size() - 8));
    // The data size field keeps the true length of 3, while the RIFF size at 4 counts the pad byte
    // (48 - 8 = 40).
    QCOMPARE(u32At(wave, 40), 3u);
}

void tst_SoundWave::noSoundHasNoWave() {
    // Sound::None yields no bytes and a format with zero frames.
    QVERIFY(soundWave(Sound::None).isEmpty());
    QCOMPARE(soundFormat(Sound::None).frames, 0);
}

QTEST_GUILESS_MAIN(tst_SoundWave)
#include "tst_soundwave.moc"
