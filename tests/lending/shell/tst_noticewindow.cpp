/*
 * Drives cMsg and NoticeWindow with real widgets. init() shows a main window and makes a cMsg on
 * it with zero timing and an audio check that answers false, and the tests ask for notices through
 * DisplayAlert or the NoticeSink interface, taking each new window from the noticeShown signal.
 * They follow a notice through growing, being shown and ending, and check slots, geometry, clicks,
 * hovering, modal windows and the board's remembered text and counter. grabForReview also checks a
 * painted notice pixel by pixel and saves pictures when a grab folder is set.
 */
#include "lending/shell/cmsg.h"
#include "lending/shell/noticewindow.h"
#include "support/grab.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFontInfo>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>

using lendora::Notice;
using lendora::Sound;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

namespace {

// One hour: a notice with this duration ends only by a click or when the test cleans up.
constexpr int Long = 60 * 60 * 1000; // never reached while a test runs

// Moves the mouse through the window system, which is what sends enter and move events to the
// widget under the pointer.
void moveMouse(QWidget* widget, QPoint pos = {}) {
    // A null point stands for the widget's centre.
    if (pos.isNull()) {
        pos = widget->rect().center();
    }
    // The position is mapped into the top-level window, because the move is sent to that window's
    // handle.
    QTest::mouseMove(widget->window()->windowHandle(), widget->mapTo(widget->window(), pos));
}

} // namespace

class tst_NoticeWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void noticeWindowLooksAsItShould();
    void growsUpwardsThenTimesOut();
    void identicalNoticesShowOnce();
    void clickClosesAndTheTextStaysTakenUntilTheTimeOut_data();
    void clickClosesAndTheTextStaysTakenUntilTheTimeOut();
    void okNoticeStaysUntilClosed();
    void fifthNoticeTakesSlotOneAndCoversTheFirst();
    void longTextMakesAWiderTallerNotice();
    void lineBreaksInTheTextBreakTheLine();
    void hoverUnderlinesTheTextAndLightsTheClosePicture();
    void staysUsableOverAModalWindow();
    void servicesReachTheMainWindowThroughTheSink();
    void ownerMayCloseBeforeItsNotice();
    void grabForReview_data();
    void grabForReview();

private:
    NoticeWindow* display(const QString& text, int durationMs, Sound sound = Sound::Refusal);
    static void waitGrown(NoticeWindow* notice);

    // Made afresh for each test in init().
    std::unique_ptr<QMainWindow> m_main;
    // cleanup() destroys m_msg before m_main, because cMsg was given the main window.
    std::unique_ptr<cMsg> m_msg;
};

void tst_NoticeWindow::init() {
    m_main = std::make_unique<QMainWindow>();
    m_main->resize(600, 400);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main.get()));
    m_msg = std::make_unique<cMsg>(m_main.get());
    m_msg->setTiming({0, 0});
    // A check that answers false stands for a machine without audio output, so the tests play no
    // sound; noticeWindowLooksAsItShould clears it to use the real check.
    m_msg->player().setOutputCheck([] { return false; });
}

void tst_NoticeWindow::cleanup() {
    m_msg.reset();
    m_main.reset();
}

NoticeWindow* tst_NoticeWindow::display(const QString& text, int durationMs, Sound sound) {
    // The spy exists before the call, so it catches the signal if the call emits it at once.
    QSignalSpy shown(m_msg.get(), &cMsg::noticeShown);
    const QString error = m_msg->DisplayAlert(m_main.get(), text, durationMs, sound);
    // The error is only logged; callers learn of a failure from the nullptr.
    if (!error.isEmpty()) {
        qWarning() << "DisplayAlert:" << error;
    }
    // The window is the first argument of the first emission; no emission means nothing was shown.
    return shown.isEmpty() ? nullptr : shown.constFirst().constFirst().value<NoticeWindow*>();
}

void tst_NoticeWindow::waitGrown(NoticeWindow* notice) {
    QVERIFY(notice != nullptr);
    // Polls until growing has ended, whether the notice is now shown or already on its way out.
    QTRY_VERIFY(notice->stage() != NoticeWindow::Stage::Growing);
}

void tst_NoticeWindow::noticeWindowLooksAsItShould() {
    // The machine's own audio outputs this time: silent without one, and never in the way.
    m_msg->player().setOutputCheck({});
    NoticeWindow* notice = display(u"工号错误!"_s, Long);
    QVERIFY(notice);
    const Qt::WindowFlags flags = notice->windowFlags();
    // Qt::Tool keeps the notice out of the task bar.
    QVERIFY(flags.testFlag(Qt::Tool)); // no task bar entry
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(notice->testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(notice->isVisible());
    QCOMPARE(notice->objHost(), m_main.get());
    QCOMPARE(notice->slot(), 1);
    // The text is shown with the four spaces that noticeDisplayText puts before it.
    QCOMPARE(notice->shownText(), u"    工号错误!"_s);

    auto* text = notice->findChild<QWidget*>(u"lblText"_s);
    auto* close = notice->findChild<QWidget*>(u"picClose"_s);
    auto* ok = notice->findChild<QPushButton*>(u"cmdOk"_s);
    QVERIFY(text && close && ok);
    QCOMPARE(QFontInfo(text->font()).family(), u"Noto Sans CJK SC"_s);
    QCOMPARE(text->geometry(), notice->noticeLayout().label);
    QCOMPARE(close->geometry().right(), text->geometry().right());
    // A duration other than 0 gives no OK button.
    QVERIFY(ok->isHidden());
}

void tst_NoticeWindow::growsUpwardsThenTimesOut() {
    QSignalSpy grown(m_msg.get(), &cMsg::noticeShown);
    NoticeWindow* notice = display(u"读者不存在，请检查读者编号是否正确！"_s, 50, Sound::Information);
    QVERIFY(notice);
    const NoticePlacement placement = notice->placement();
    // The window starts at the start height from placeNotice, 6 px, and grows from there.
    QCOMPARE(notice->geometry().height(), placement.start.height());
    const QRect work = notice->screen()->availableGeometry();
    QVERIFY(work.contains(placement.full));

    QList<int> heights;
    connect(notice, &NoticeWindow::grown, this, [&heights, notice] { heights.append(notice->height()); });
    waitGrown(notice);
    QCOMPARE(notice->geometry(), placement.full);
    // grown was emitted exactly once, at the full height, with the zero timing set in init().
    QCOMPARE(heights, QList<int>{placement.full.height()});

    QPointer<NoticeWindow> watched(notice);
    // After its 50 ms the notice is deleted, and the board forgets its text and resets the
    // counter.
    QTRY_VERIFY(watched.isNull());
    QCOMPARE(m_msg->board().lastText(), QString());
    QCOMPARE(m_msg->board().slotCounter(), 0);

    // The same text shows again once the first notice has timed out.
    QVERIFY(display(u"读者不存在，请检查读者编号是否正确！"_s, Long) != nullptr);
}

void tst_NoticeWindow::identicalNoticesShowOnce() {
    QSignalSpy shown(m_msg.get(), &cMsg::noticeShown);
    QCOMPARE(m_msg->DisplayAlert(m_main.get(), u"超出借书数量!"_s, Long, Sound::Refusal), QString());
    // The repeat is no error: it returns an empty string but shows nothing.
    QCOMPARE(m_msg->DisplayAlert(m_main.get(), u"超出借书数量!"_s, Long, Sound::Refusal), QString());
    QCOMPARE(shown.count(), 1);
    QCOMPARE(m_msg->notices().size(), 1);
    QCOMPARE(m_msg->board().slotCounter(), 1);
}

void tst_NoticeWindow::clickClosesAndTheTextStaysTakenUntilTheTimeOut_data() {
    QTest::addColumn<QString>("part");
    QTest::addColumn<bool>("doubleClick");

    // clang-format off
    QTest::newRow("background")        << u"picBack"_s  << false;
    QTest::newRow("text")              << u"lblText"_s  << false;
    QTest::newRow("close picture")     << u"picClose"_s << false;
    QTest::newRow("double click text") << u"lblText"_s  << true;
    // clang-format on
}

void tst_NoticeWindow::clickClosesAndTheTextStaysTakenUntilTheTimeOut() {
    QFETCH(QString, part);
    QFETCH(bool, doubleClick);

    NoticeWindow* notice = display(u"密码错误!"_s, 600);
    waitGrown(notice);
    auto* target = notice->findChild<QWidget*>(part);
    QVERIFY(target);
    // Away from the children when the background itself is meant.
    const QPoint at = part == u"picBack"_s ? QPoint(3, target->height() - 3) : QPoint();
    if (doubleClick) {
        QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    } else {
        QTest::mouseClick(target, Qt::LeftButton, {}, at);
    }
    // A click hides the notice at once and does not delete it.
    QVERIFY(notice->isHidden());
    QVERIFY(notice->isClosedByHand());
    QCOMPARE(m_msg->board().slotCounter(), 0);

    // Asked again before its time-out: nothing.
    QSignalSpy shown(m_msg.get(), &cMsg::noticeShown);
    m_msg->DisplayAlert(m_main.get(), u"密码错误!"_s, Long, Sound::Refusal);
    QCOMPARE(shown.count(), 0);

    // The time-out still comes for the hidden notice and frees the text.
    QPointer<NoticeWindow> watched(notice);
    // The hidden notice is deleted once its 600 ms are up, and only then may the same text show
    // again.
    QTRY_VERIFY(watched.isNull());
    QVERIFY(display(u"密码错误!"_s, Long) != nullptr);
}

void tst_NoticeWindow::okNoticeStaysUntilClosed() {
    // A duration of 0 gives an OK button and no time-out.
    NoticeWindow* notice = display(u"备份数据完成。"_s, 0, Sound::Information);
    waitGrown(notice);
    auto* ok = notice->findChild<QPushButton*>(u"cmdOk"_s);
    QVERIFY(ok);
    QVERIFY(ok->isVisible());
    QCOMPARE(ok->text(), u"Ok"_s);
    QVERIFY(notice->rect().contains(ok->geometry()));
    QVERIFY(ok->geometry().top() > notice->findChild<QWidget*>(u"lblText"_s)->geometry().bottom());

    // Well past the durations used elsewhere: the notice must still be shown.
    QTest::qWait(150);
    QCOMPARE(notice->stage(), NoticeWindow::Stage::Shown);
    QVERIFY(notice->isVisible());

    QPointer<NoticeWindow> watched(notice);
    QTest::mouseClick(ok, Qt::LeftButton);
    // Clicking OK either deletes the notice at once or hides it first.
    QVERIFY(watched.isNull() || watched->isHidden());
    QTRY_VERIFY(watched.isNull());
    QCOMPARE(m_msg->board().slotCounter(), 0);
    // Nothing is left to wait for: the same notice can come again at once.
    QVERIFY(display(u"备份数据完成。"_s, 0) != nullptr);
}

void tst_NoticeWindow::fifthNoticeTakesSlotOneAndCoversTheFirst() {
    QList<NoticeWindow*> notices;
    for (int i = 1; i <= 5; ++i) {
        notices.append(display(u"第%1条提示"_s.arg(i), Long));
        QVERIFY(notices.constLast());
        waitGrown(notices.constLast());
    }
    QCOMPARE(notices[0]->slot(), 1);
    QCOMPARE(notices[3]->slot(), 4);
    // The fifth notice wraps to slot 1 and takes exactly the first one's place.
    QCOMPARE(notices[4]->slot(), 1);
    QCOMPARE(notices[4]->geometry(), notices[0]->geometry());
    for (int i = 1; i < 4; ++i) {
        // Stacked without a gap, each straight above the one before.
        QCOMPARE(notices[i]->geometry().bottom() + 1, notices[i - 1]->geometry().top());
        QCOMPARE(notices[i]->geometry().right(), notices[0]->geometry().right());
    }
    QCOMPARE(m_msg->notices().size(), 5);
}

void tst_NoticeWindow::longTextMakesAWiderTallerNotice() {
    const QString text =
        u"您现在是采用SQLServer数据库,不能备份本地数据库。要备份数据，请在SqlServer中设置维护计划以自动备份数据！"
        u"备份数据至：/home/library/backup/LendoraBackUp20240101.dat完成。按确定后您可以退出了。"_s;
    // More than 90 shown characters choose factor 1.8 and so a width of 283.
    QVERIFY(noticeDisplayText(text).size() > 90);
    NoticeWindow* notice = display(text, 0);
    waitGrown(notice);
    QCOMPARE(notice->width(), 283);
    auto* label = notice->findChild<QWidget*>(u"lblText"_s);
    QVERIFY(label->geometry().bottom() < notice->findChild<QPushButton*>(u"cmdOk"_s)->geometry().top());
    // The OK button and the long text push the height past 125.
    QVERIFY(notice->height() > 125);
}

void tst_NoticeWindow::lineBreaksInTheTextBreakTheLine() {
    NoticeWindow* oneLine = display(u"表不存在"_s, Long);
    NoticeWindow* twoLines = display(u"表不存在\n如有问题"_s, Long);
    QVERIFY(oneLine && twoLines);
    // The line break is kept in the shown text.
    QCOMPARE(twoLines->shownText(), u"    表不存在\n如有问题"_s);
    const int lineHeight = oneLine->noticeLayout().label.height();
    QVERIFY(lineHeight > 0);
    // Two lines are exactly twice the height of one.
    QCOMPARE(twoLines->noticeLayout().label.height(), 2 * lineHeight);
}

void tst_NoticeWindow::hoverUnderlinesTheTextAndLightsTheClosePicture() {
    NoticeWindow* notice = display(u"无法定位操作员!"_s, Long);
    waitGrown(notice);
    auto* text = notice->findChild<QWidget*>(u"lblText"_s);
    auto* close = notice->findChild<QWidget*>(u"picClose"_s);
    auto* back = notice->findChild<QWidget*>(u"picBack"_s);

    moveMouse(text);
    // Hover arrives through the event loop, so the state is polled.
    QTRY_VERIFY(notice->isTextHighlighted());
    QVERIFY(!notice->isCloseHighlighted());

    // A point away from both children, so neither stays lit.
    moveMouse(back, QPoint(3, back->height() - 3));
    QTRY_VERIFY(!notice->isTextHighlighted());

    moveMouse(close);
    QTRY_VERIFY(notice->isCloseHighlighted());

    moveMouse(back, QPoint(3, back->height() - 3));
    QTRY_VERIFY(!notice->isCloseHighlighted());
    // Moving the mouse over the close picture does not close the notice.
    QVERIFY(notice->isVisible()); // moving is not clicking
}

void tst_NoticeWindow::staysUsableOverAModalWindow() {
    QDialog dialog(m_main.get());
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.resize(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(QApplication::activeModalWidget(), &dialog);

    NoticeWindow* notice = display(u"请先关闭其他窗口！"_s, 0);
    waitGrown(notice);
    QVERIFY(notice->isVisible());
    // The notice is made transient for the modal dialog, so it stays above it and can still be
    // clicked.
    QCOMPARE(notice->windowHandle()->transientParent(), dialog.windowHandle());

    // Through the window system, where a window under a modal one would not get the click.
    auto* ok = notice->findChild<QPushButton*>(u"cmdOk"_s);
    QPointer<NoticeWindow> watched(notice);
    // The click goes through the window handle, as a real one would.
    QTest::mouseClick(notice->windowHandle(), Qt::LeftButton, {}, ok->mapTo(notice, ok->rect().center()));
    QTRY_VERIFY(watched.isNull());

    // The modal window may go away before a notice it carries: the notice lives on and times out.
    auto modal = std::make_unique<QDialog>(m_main.get());
    modal->setWindowModality(Qt::ApplicationModal);
    modal->show();
    QVERIFY(QTest::qWaitForWindowExposed(modal.get()));
    watched = display(u"请先关闭其他窗口！"_s, 100);
    QVERIFY(watched);
    QCOMPARE(watched->windowHandle()->transientParent(), modal->windowHandle());
    // Destroying the modal window leaves the notice alive until its 100 ms are up.
    modal.reset();
    QVERIFY(watched);
    QTRY_VERIFY(watched.isNull());
}

void tst_NoticeWindow::servicesReachTheMainWindowThroughTheSink() {
    QSignalSpy shown(m_msg.get(), &cMsg::noticeShown);
    // The cMsg is used as a NoticeSink; a notice sent that way is hosted by the main window.
    NoticeSink& sink = *m_msg;
    sink.show(Notice{u"成功执行SQL语句！"_s, Long, Sound::Information});
    QCOMPARE(shown.count(), 1);
    auto* notice = shown.constFirst().constFirst().value<NoticeWindow*>();
    QCOMPARE(notice->objHost(), m_main.get());
    QCOMPARE(notice->durationMs(), Long);

    // A null owner is accepted and the notice is still shown.
    QCOMPARE(m_msg->DisplayAlert(nullptr, Notice{u"无主的提示"_s, Long, Sound::None}), QString());
    QCOMPARE(shown.count(), 2);
}

void tst_NoticeWindow::ownerMayCloseBeforeItsNotice() {
    auto owner = std::make_unique<QWidget>();
    owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
    QSignalSpy shown(m_msg.get(), &cMsg::noticeShown);
    m_msg->DisplayAlert(owner.get(), u"借书成功！"_s, 100, Sound::Information);
    QCOMPARE(shown.count(), 1);
    QPointer<NoticeWindow> notice(shown.constFirst().constFirst().value<NoticeWindow*>());
    // Destroying the owner clears objHost but keeps the notice, which then times out and frees its
    // text.
    owner.reset();
    QVERIFY(notice);
    QCOMPARE(notice->objHost(), nullptr);
    QTRY_VERIFY(notice.isNull());
    QCOMPARE(m_msg->board().lastText(), QString());
}

void tst_NoticeWindow::grabForReview_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("duration");

    // clang-format off
    QTest::newRow("chinese") << u"notice-chinese"_s << u"读者不存在，请检查读者编号是否正确！"_s << Long;
    QTest::newRow("long")    << u"notice-long"_s
        << u"您现在是采用SQLServer数据库,不能备份本地数据库。要备份数据，请在SqlServer中设置维护计划以自动备份数据！"
           u"如有问题，请与程序供应商联系。路径：/home/library/backup/LendoraBackUp20240101.dat"_s << Long;
    QTest::newRow("ok")      << u"notice-ok"_s << u"备份数据至：/srv/lendora/LendoraBackUp20240101.dat完成。按确定后您可以退出了。"_s << 0;
    QTest::newRow("short")   << u"notice-short"_s << u"工号错误!"_s << Long;
    // clang-format on
}

void tst_NoticeWindow::grabForReview() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(int, duration);

    NoticeWindow* notice = display(text, duration);
    waitGrown(notice);
    const QImage image = notice->grab().toImage();
    // Scaled back by the device pixel ratio, the grabbed picture is exactly the background size.
    QCOMPARE(image.size() / image.devicePixelRatio(), notice->noticeLayout().background);
    // Blue at the top, white at the bottom, black text in between.
    const QColor top = image.pixelColor(image.width() - 2, 1);
    const QColor bottom = image.pixelColor(2, image.height() - 2);
    QVERIFY(top.blue() > 240 && top.red() < 100);
    QVERIFY(bottom.red() > 240 && bottom.green() > 240);
    bool hasText = false;
    const QRect label = notice->noticeLayout().label;
    for (int y = label.top(); y <= label.bottom() && !hasText; ++y) {
        for (int x = label.left(); x <= label.right() && !hasText; ++x) {
            // Any dark pixel inside the label counts as drawn text.
            hasText = image.pixelColor(x, y).lightness() < 60;
        }
    }
    QVERIFY(hasText);

    // The pictures for a look by eye, three times enlarged as well.
    if (!lendora::test::grabFolder().isEmpty()) {
        QVERIFY(lendora::test::saveForReview(image, name));
        QVERIFY(lendora::test::saveForReview(image.scaled(image.size() * 3), name + u"-x3"_s));
        // The close picture lit up, as the mouse would see it.
        moveMouse(notice->findChild<QWidget*>(u"picClose"_s));
        QTRY_VERIFY(notice->isCloseHighlighted());
        moveMouse(notice->findChild<QWidget*>(u"lblText"_s));
        QTRY_VERIFY(notice->isTextHighlighted());
        const QImage hover = notice->grab().toImage();
        QVERIFY(lendora::test::saveForReview(hover.scaled(hover.size() * 3), name + u"-hover-x3"_s));
    }
}

// QTEST_MAIN, unlike the other files, creates the application object the widgets need.
QTEST_MAIN(tst_NoticeWindow)
#include "tst_noticewindow.moc"
