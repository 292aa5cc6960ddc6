#include "lending/shell/soundplayer.h"

#include "lending/shell/sounds.h"

#include <QAudioDevice>
#include <QFile>
#include <QMediaDevices>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QUrl>

namespace lendora::shell {

SoundPlayer::SoundPlayer(QObject* parent)
    : QObject(parent) {}

SoundPlayer::~SoundPlayer() {
    // The effects read their files until they are gone; delete them before the folder.
    for (auto& [sound, effect] : m_effects) {
        delete effect;
    }
    m_effects.clear();
}

bool SoundPlayer::hasOutput() const {
    return m_hasOutput ? m_hasOutput() : !QMediaDevices::audioOutputs().isEmpty();
}

bool SoundPlayer::play(Sound sound) {
    if (sound == Sound::None || !hasOutput()) {
        return false;
    }
    // Loading takes a moment; have all three ready after the first sound so that none comes late.
    for (Sound each : {Sound::Refusal, Sound::Warning, Sound::Information}) {
        effect(each);
    }
    QSoundEffect* chosen = effect(sound);
    if (chosen == nullptr) {
        return false;
    }
    stop();
    chosen->play();
    m_last = sound;
    return true;
}

bool SoundPlayer::isPlaying(Sound sound) const {
    const auto found = m_effects.find(sound);
    return found != m_effects.end() && found->second->isPlaying();
}

void SoundPlayer::stop() {
    for (auto& [sound, effect] : m_effects) {
        if (effect->isPlaying()) {
            effect->stop();
        }
    }
    m_last = Sound::None;
}

QSoundEffect* SoundPlayer::effect(Sound sound) {
    if (auto found = m_effects.find(sound); found != m_effects.end()) {
        return found->second;
    }
    // QSoundEffect reads files, not memory: the sounds go to a private folder that lives as long as
    // the player.
    if (!m_folder) {
        m_folder = std::make_unique<QTemporaryDir>();
    }
    if (!m_folder->isValid()) {
        return nullptr;
    }
    const QString path = m_folder->filePath(QString::number(int(sound)) + QLatin1String(".wav"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(soundWave(sound)) != soundWave(sound).size()) {
        return nullptr;
    }
    file.close();
    auto* created = new QSoundEffect(this);
    created->setSource(QUrl::fromLocalFile(path));
    m_effects.emplace(sound, created);
    return created;
}

} // namespace lendora::shell
