#include "lending/shell/soundplayer.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QTest>

using lendora::Sound;
using lendora::shell::SoundPlayer;

class tst_SoundPlayer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void silentWithoutAnAudioOutput();
    void noSoundPlaysNothing();
    void newSoundCutsTheOldOne();
};

void tst_SoundPlayer::silentWithoutAnAudioOutput() {
    SoundPlayer player;
    player.setOutputCheck([] { return false; });
    for (Sound sound : {Sound::Refusal, Sound::Warning, Sound::Information}) {
        QVERIFY(!player.play(sound));
    }
    QCOMPARE(player.lastStarted(), Sound::None);

    // What the machine really has: without an output the answer must be the same.
    SoundPlayer real;
    if (QMediaDevices::audioOutputs().isEmpty()) {
        QVERIFY(!real.hasOutput());
        QVERIFY(!real.play(Sound::Warning));
    }
}

void tst_SoundPlayer::noSoundPlaysNothing() {
    SoundPlayer player;
    player.setOutputCheck([] { return true; });
    QVERIFY(!player.play(Sound::None));
    QCOMPARE(player.lastStarted(), Sound::None);
}

void tst_SoundPlayer::newSoundCutsTheOldOne() {
    // Pretends there is an output; on a machine without one the effects load but stay mute, which is
    // enough to see which one is meant to play.
    SoundPlayer player;
    player.setOutputCheck([] { return true; });
    QVERIFY(player.play(Sound::Information));
    QVERIFY(player.isPlaying(Sound::Information));
    QVERIFY(player.play(Sound::Refusal));
    QVERIFY(player.isPlaying(Sound::Refusal));
    QVERIFY(!player.isPlaying(Sound::Information));
    QCOMPARE(player.lastStarted(), Sound::Refusal);
    player.stop();
    QVERIFY(!player.isPlaying(Sound::Refusal));
}

QTEST_MAIN(tst_SoundPlayer)
#include "tst_soundplayer.moc"
