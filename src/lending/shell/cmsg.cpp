/*
 * Implements the notice service. DisplayAlert filters out non-GUI runs and repeated texts, then
 * creates a NoticeWindow sharing the board, player and timing. It keeps the window only while it
 * is placed and not yet ended. Kept notices are tracked by QPointer, so deleted ones drop out of
 * the list.
 */
#include "lending/shell/cmsg.h"

#include <QApplication>

namespace lendora::shell {

cMsg::cMsg(QWidget* mainWindow, QObject* parent)
    : QObject(parent)
    , m_mainWindow(mainWindow) {}

cMsg::~cMsg() {
    // The notices report to the board and play through the player: they go first.
    for (const QPointer<NoticeWindow>& notice : std::as_const(m_notices)) {
        // A notice already deleted leaves a null QPointer, and deleting null does nothing.
        delete notice.data();
    }
}

QString cMsg::DisplayAlert(QWidget* owner, const QString& text, int durationMs, Sound sound) {
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        return QStringLiteral("没有图形界面，无法显示提示。");
    }
    if (m_board.isRepeat(text)) {
        return {};
    }
    // Pruning here keeps m_notices from growing with notices that have already been deleted.
    m_notices.removeIf([](const QPointer<NoticeWindow>& p) { return p.isNull(); });

    auto* notice = new NoticeWindow(m_board, &m_player, owner, m_timing);
    const QString error = notice->Display(text, durationMs, sound);
    if (!notice->isPlaced() || notice->stage() == NoticeWindow::Stage::Ended) {
        delete notice;
        return error;
    }
    m_notices.append(notice);
    // A later failure is shown as a new refusal notice for the same owner. The owner is held by
    // QPointer, so a deleted owner is passed on as null.
    connect(notice, &NoticeWindow::failed, this, [this, owner = QPointer<QWidget>(owner)](const QString& description) {
        DisplayAlert(owner, description, 3000, Sound::Refusal);
    });
    Q_EMIT noticeShown(notice);
    return error;
}

QString cMsg::DisplayAlert(QWidget* owner, const Notice& notice) {
    return DisplayAlert(owner, notice.text, notice.durationMs, notice.sound);
}

void cMsg::show(const Notice& notice) {
    DisplayAlert(m_mainWindow, notice);
}

QList<NoticeWindow*> cMsg::notices() const {
    QList<NoticeWindow*> alive;
    for (const QPointer<NoticeWindow>& notice : m_notices) {
        if (notice && notice->stage() != NoticeWindow::Stage::Ended) {
            alive.append(notice.data());
        }
    }
    return alive;
}

} // namespace lendora::shell
