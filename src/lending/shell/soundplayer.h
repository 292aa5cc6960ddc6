#pragma once

#include "core/notice.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

class QSoundEffect;
class QTemporaryDir;

namespace lendora::shell {

// Plays the built-in sounds without waiting for them: a new sound cuts the one playing. Without an
// audio output the desk is simply silent.
class SoundPlayer : public QObject {
    Q_OBJECT

public:
    explicit SoundPlayer(QObject* parent = nullptr);
    ~SoundPlayer() override;

    // Starts `sound` and returns at once. Returns false when nothing was started: Sound::None, no
    // audio output, or the sound could not be prepared.
    bool play(Sound sound);
    void stop();

    // Whether an audio output exists; asks QMediaDevices unless a test has put its own answer in.
    void setOutputCheck(std::function<bool()> hasOutput) { m_hasOutput = std::move(hasOutput); }
    bool hasOutput() const;

    // The sound started last, Sound::None before any or after stop().
    Sound lastStarted() const { return m_last; }
    // Whether `sound` has been started and neither ended nor been cut.
    bool isPlaying(Sound sound) const;

private:
    QSoundEffect* effect(Sound sound);

    std::function<bool()> m_hasOutput;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::map<Sound, QSoundEffect*> m_effects;
    Sound m_last = Sound::None;
};

} // namespace lendora::shell
