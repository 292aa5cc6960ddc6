#pragma once

#include "core/notice.h"
#include "core/noticesink.h"
#include "lending/shell/noticeboard.h"
#include "lending/shell/noticewindow.h"
#include "lending/shell/soundplayer.h"

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

namespace lendora::shell {

// The desk's pop-up notice service. Every window shows its short messages through it; services hand
// it Notice values through the NoticeSink interface. It keeps the state all notices share, the sound
// player, and the notices still on screen, which go away with it.
class cMsg : public QObject, public NoticeSink {
    Q_OBJECT

public:
    // `mainWindow` owns the notices that come in through show().
    explicit cMsg(QWidget* mainWindow = nullptr, QObject* parent = nullptr);
    ~cMsg() override;

    // Shows `text` for `durationMs` (0, or less: until the operator closes it) with `sound`. A text
    // equal to the last notice shown does nothing. While a modal window is open the notice belongs to
    // it, so that it stays above it and can be clicked away. Returns an empty text, or the
    // description of what went wrong when the notice could not be shown.
    QString DisplayAlert(QWidget* owner, const QString& text, int durationMs, Sound sound);
    QString DisplayAlert(QWidget* owner, const Notice& notice);

    // NoticeSink: the notice is shown for the main window.
    void show(const Notice& notice) override;

    QWidget* mainWindow() const { return m_mainWindow; }
    void setMainWindow(QWidget* window) { m_mainWindow = window; }
    void setTiming(NoticeTiming timing) { m_timing = timing; }

    NoticeBoard& board() { return m_board; }
    const NoticeBoard& board() const { return m_board; }
    SoundPlayer& player() { return m_player; }
    // The notices that have not ended yet, oldest first.
    QList<NoticeWindow*> notices() const;

Q_SIGNALS:
    void noticeShown(lendora::shell::NoticeWindow* notice);

private:
    QPointer<QWidget> m_mainWindow;
    NoticeTiming m_timing;
    NoticeBoard m_board;
    SoundPlayer m_player;
    QList<QPointer<NoticeWindow>> m_notices;
};

} // namespace lendora::shell
