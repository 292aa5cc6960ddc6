/*
 * Tests NoticeBoard, the bookkeeping behind notices, and the NoticeRecorder sink. place() hands
 * out slots 1 to 4 in turn and returns nullopt for a text equal to the last text placed.
 * timedOut() and closedByHand() end a slot: either one resets the counter when it ends the most
 * recently placed slot, but only a time-out forgets the remembered text. The recorder keeps every
 * notice shown through NoticeSink, repeats included, in order.
 */
#include "core/noticerecorder.h"
#include "lending/shell/noticeboard.h"

#include <QTest>

using lendora::shell::NoticeBoard;

class tst_NoticeBoard : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void slotsCountUpAndWrapAfterFour();
    void repeatedTextIsSuppressed();
    void sameTextShowsAgainAfterTimeOut();
    void closingByHandKeepsTheText();
    void counterResetsOnlyForTheLastPlacedSlot_data();
    void counterResetsOnlyForTheLastPlacedSlot();
    void recorderKeepsEveryNoticeInOrder();
};

void tst_NoticeBoard::slotsCountUpAndWrapAfterFour() {
    NoticeBoard board;
    QList<int> placed;
    for (int i = 1; i <= 9; ++i) {
        // value_or(-1) turns a suppressed notice into -1, so one would show in the list.
        placed.append(board.place(QStringLiteral("提示%1").arg(i)).value_or(-1));
    }
    // Nine notices run 1 to 4, 1 to 4, then 1; the counter keeps the last slot handed out, so it
    // is 1.
    QCOMPARE(placed, (QList<int>{1, 2, 3, 4, 1, 2, 3, 4, 1}));
    QCOMPARE(board.slotCounter(), 1);
}

void tst_NoticeBoard::repeatedTextIsSuppressed() {
    NoticeBoard board;
    QCOMPARE(board.place(QStringLiteral("读者不存在！")), std::optional<int>(1));
    QVERIFY(board.isRepeat(QStringLiteral("读者不存在！")));
    QCOMPARE(board.place(QStringLiteral("读者不存在！")), std::nullopt);
    QCOMPARE(board.slotCounter(), 1); // a suppressed notice takes no slot

    // Only the last text counts: A, B, A shows three notices.
    QCOMPARE(board.place(QStringLiteral("工号错误!")), std::optional<int>(2));
    // The text equals the first but not the one just before it, so it is placed in the next slot.
    QCOMPARE(board.place(QStringLiteral("读者不存在！")), std::optional<int>(3));
}

void tst_NoticeBoard::sameTextShowsAgainAfterTimeOut() {
    NoticeBoard board;
    const int slot = board.place(QStringLiteral("密码错误!")).value();
    // Timing out the last placed slot clears both the text and the counter, so the next notice
    // starts again at slot 1.
    board.timedOut(slot);
    QCOMPARE(board.lastText(), QString());
    QCOMPARE(board.slotCounter(), 0);
    QCOMPARE(board.place(QStringLiteral("密码错误!")), std::optional<int>(1));
}

void tst_NoticeBoard::closingByHandKeepsTheText() {
    NoticeBoard board;
    const int slot = board.place(QStringLiteral("密码错误!")).value();
    // Closing by hand resets the counter, but the text stays remembered, so the same text is still
    // suppressed.
    board.closedByHand(slot);
    QCOMPARE(board.slotCounter(), 0);
    QCOMPARE(board.place(QStringLiteral("密码错误!")), std::nullopt);
    // Its time-out, still to come, frees the text.
    board.timedOut(slot);
    QCOMPARE(board.place(QStringLiteral("密码错误!")), std::optional<int>(1));
}

void tst_NoticeBoard::counterResetsOnlyForTheLastPlacedSlot_data() {
    QTest::addColumn<int>("placed");
    QTest::addColumn<int>("endingSlot");
    QTest::addColumn<bool>("byHand");
    QTest::addColumn<int>("counterAfter");
    QTest::addColumn<int>("nextSlot");

    // clang-format off
    QTest::newRow("last one times out")          << 3 << 3 << false << 0 << 1;
    // An older slot ending leaves the counter at 3, so the next notice takes slot 4.
    QTest::newRow("older one times out")         << 3 << 1 << false << 3 << 4;
    // Closing by hand resets the counter exactly as a time-out does when it ends the last placed
    // slot.
    QTest::newRow("last one closed by hand")     << 3 << 3 << true  << 0 << 1;
    QTest::newRow("older one closed by hand")    << 3 << 2 << true  << 3 << 4;
    // Four placed and slot 2 ends: the counter stays at 4, so the next notice wraps to slot 1.
    QTest::newRow("fourth times out, wraps")     << 4 << 2 << false << 4 << 1;
    // clang-format on
}

void tst_NoticeBoard::counterResetsOnlyForTheLastPlacedSlot() {
    QFETCH(int, placed);
    QFETCH(int, endingSlot);
    QFETCH(bool, byHand);
    QFETCH(int, counterAfter);
    QFETCH(int, nextSlot);

    NoticeBoard board;
    for (int i = 1; i <= placed; ++i) {
        // Texts "1", "2", ... differ from each other, so none is suppressed and slots run 1 to
        // placed.
        board.place(QString::number(i));
    }
    if (byHand) {
        board.closedByHand(endingSlot);
    } else {
        board.timedOut(endingSlot);
    }
    QCOMPARE(board.slotCounter(), counterAfter);
    QCOMPARE(board.place(QStringLiteral("next")), std::optional<int>(nextSlot));
}

void tst_NoticeBoard::recorderKeepsEveryNoticeInOrder() {
    lendora::shell::NoticeRecorder recorder;
    // Showing through the base reference checks that the recorder works as a NoticeSink.
    lendora::shell::NoticeSink& sink = recorder;
    sink.show({QStringLiteral("工号错误!"), 3000, lendora::Sound::Refusal});
    sink.show({QStringLiteral("工号错误!"), 3000, lendora::Sound::Refusal});
    // The identical text before it is kept too: the recorder does not suppress repeats as
    // NoticeBoard does.
    sink.show({QStringLiteral("成功改变口令!"), 5000, lendora::Sound::Information});
    QCOMPARE(recorder.texts(),
             (QStringList{QStringLiteral("工号错误!"), QStringLiteral("工号错误!"), QStringLiteral("成功改变口令!")}));
    QCOMPARE(recorder.last().sound, lendora::Sound::Information);
    QCOMPARE(recorder.last().durationMs, 5000);
    recorder.clear();
    QVERIFY(recorder.isEmpty());
    // After clear(), last() gives a default Notice rather than failing on an empty record.
    QCOMPARE(recorder.last(), lendora::Notice{});
}

QTEST_GUILESS_MAIN(tst_NoticeBoard)
#include "tst_noticeboard.moc"
