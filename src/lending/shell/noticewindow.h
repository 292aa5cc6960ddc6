// NoticeWindow is the form fPopTip.
#pragma once

#include "core/notice.h"
#include "lending/shell/cpop.h"
#include "lending/shell/noticegeometry.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QPushButton;

namespace lendora::shell {

class NoticeBoard;
class SoundPlayer;

namespace poptip {
class Background;
class Text;
class ClosePicture;
} // namespace poptip

// How fast a notice grows and shrinks: one pixel per tick. Tests make the ticks short.
struct NoticeTiming {
    int growTickMs = 4;
    int shrinkTickMs = 6;
};

// One pop-up notice: a borderless window that stays on top, stays out of the task bar, slides up in
// the lower right corner of the screen and goes away by itself after its duration, or, with duration
// 0, when the operator clicks it or its "Ok" button. It deletes itself when it has ended.
class NoticeWindow : public QWidget {
    Q_OBJECT

public:
    enum class Stage { Created, Growing, Shown, Shrinking, Ended };

    // `board` and `player` must outlive the notice (the notice service owns all three). `owner` is the
    // window the notice was asked for by; it decides the screen.
    NoticeWindow(NoticeBoard& board, SoundPlayer* player, QWidget* owner, NoticeTiming timing = {});
    ~NoticeWindow() override;

    // Shows a notice: nothing happens when `text` repeats the last notice shown (isPlaced() stays
    // false); otherwise the notice takes the next slot, plays `sound` and starts growing. Duration 0
    // shows "Ok" and waits for the operator. Returns an empty text, or why it could not be shown.
    QString Display(const QString& text, int durationMs, Sound sound);

    bool isPlaced() const { return m_slot > 0; }
    int slot() const { return m_slot; }
    QWidget* objHost() const { return m_owner; }
    QString shownText() const { return m_shownText; }
    int durationMs() const { return m_durationMs; }
    Stage stage() const { return m_stage; }
    bool isClosedByHand() const { return m_closedByHand; }
    const NoticeLayout& noticeLayout() const { return m_layout; }
    const NoticePlacement& placement() const { return m_placement; }
    bool isTextHighlighted() const;
    bool isCloseHighlighted() const;

Q_SIGNALS:
    // Growth is over: the time-out runs now, or "Ok" waits.
    void grown();
    // Showing or painting went wrong; the service turns this into a notice of its own.
    void failed(const QString& description);
    // The notice is over and about to delete itself.
    void ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class Part { Background, Text, ClosePicture };

    void growStep();
    void shrinkStep();
    void startTimeOut();
    void timeOut();
    void closeByHand();
    void end();
    void hover(Part part);

    NoticeBoard* m_board;
    SoundPlayer* m_player;
    QPointer<QWidget> m_owner;
    NoticeTiming m_timing;

    poptip::Background* m_picBack = nullptr;
    poptip::Text* m_lblText = nullptr;
    poptip::ClosePicture* m_picClose = nullptr;
    QPushButton* m_cmdOk = nullptr;

    QTimer m_animation;
    QTimer m_timeOut;
    Stage m_stage = Stage::Created;
    int m_slot = 0;
    int m_durationMs = 0;
    bool m_closedByHand = false;
    bool m_paintFailed = false;
    QString m_shownText;
    NoticeLayout m_layout;
    NoticePlacement m_placement;
};

} // namespace lendora::shell
