#include "circulationfixture.h"
#include "lending/circulation/calendar.h"
#include "lending/circulation/noticepdf.h"
#include "lending/circulation/overduenotices.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::TestDatabase;

namespace {
QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}
} // namespace

// 催还单 of a day on both engines: the overdue loans grouped by department and reader, the fine as
// the calendar counts it, the list kept for the list window, and the PDF read back by pdftotext.
class tst_OverdueNotices : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup() { m_db.reset(); }
    void slipsGroupByDepartmentAndReader();
    void pdfHoldsEachReadersItems();

private:
    Database& db() { return m_db->db(); }
    std::unique_ptr<TestDatabase> m_db;
    // Monday 2026-03-09; the library is shut on Saturdays and Sundays.
    const QDate m_day = day("2026-03-09");
};

void tst_OverdueNotices::init() {
    TestDatabase::Options options;
    options.seed = false;
    m_db = std::make_unique<TestDatabase>(options);
    LENDORA_VERIFY_DB(*m_db);
    QVERIFY(CalendarService(db()).setWeeklyClosed({6, 7}));
    QVERIFY(addType(db(), u8("学生"), {{u8("书籍超期罚款"), money("0.50")}, {u8("期刊超期罚款"), money("1.00")}}));
    QVERIFY(addReader(db(), u8("S1"), u8("学生"), {{u8("部门"), u8("一年级1班")}, {u8("读者姓名"), u8("张三")}}));
    QVERIFY(addReader(db(), u8("S2"), u8("学生"), {{u8("部门"), u8("一年级2班")}, {u8("读者姓名"), u8("李四")}}));
    QVERIFY(addReader(db(), u8("S3"), u8("学生"), {{u8("部门"), u8("一年级1班")}, {u8("读者姓名"), u8("王五")}}));
    for (const char* b : {"B1", "B2", "B3", "B4", "B5"}) {
        QVERIFY(addItem(db(), ItemKind::Book, u8(b), 1, 0));
    }
    QVERIFY(addItem(db(), ItemKind::Periodical, u8("P1"), 1, 0));
    const QDate lent = day("2026-02-01");
    // 张三: due Monday 03-02 (5 open days late), due Wednesday 03-04 (3), one not due yet.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B1"), lent, day("2026-03-02")));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B2"), lent, day("2026-03-04")));
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B3"), lent, day("2026-03-20")));
    // 李四: a periodical due Thursday 03-05 (2 open days: Friday and Monday).
    QVERIFY(addLoan(db(), ItemKind::Periodical, u8("S2"), u8("P1"), lent, day("2026-03-05")));
    // 王五: due Friday 03-06, three calendar days ago but only the closed weekend and today: 1 day.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S3"), u8("B4"), lent, day("2026-03-06")));
    // 王五 returned another one already.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S3"), u8("B5"), lent, day("2026-03-01"), 0, u8("已归还")));
}

void tst_OverdueNotices::slipsGroupByDepartmentAndReader() {
    OverdueNoticeService service(db());
    lendora::db::DbResult<QList<ReaderNotice>> notices = service.collectAndKeep(m_day);
    QVERIFY(notices);
    QStringList slips;
    for (const ReaderNotice& n : notices.value()) {
        QStringList items;
        for (const NoticeItem& i : n.items) {
            items << QStringLiteral("%1:%2d:%3").arg(i.number).arg(i.overdueDays).arg(formatAmount(i.fine));
        }
        slips << n.department + u8(" ") + n.readerName + u8(" ") + items.join(QLatin1Char(',')) + u8(" ") +
                     formatAmount(n.totalFine());
    }
    QCOMPARE(slips, (QStringList{u8("一年级1班 张三 B1:5d:2.50,B2:3d:1.50 4.00"), u8("一年级1班 王五 B4:1d:0.50 0.50"),
                                 u8("一年级2班 李四 P1:2d:2.00 2.00")}));

    // The list window's statement shows the same rows; making the day's notices again replaces them.
    QVERIFY(service.collectAndKeep(m_day));
    lendora::db::Query q(db(), OverdueNoticeService::listStatement(), {m_day, m_day.addDays(1)});
    QVERIFY(q.exec());
    QStringList rows;
    while (q.next()) {
        rows << q.text(u8("读者编号")) + u8(" ") + q.text(u8("编号")) + u8(" ") + q.text(u8("超期天数")) + u8(" ") +
                    q.money(u8("罚款")).toString(2);
    }
    QCOMPARE(rows, (QStringList{u8("S1 B1 5 2.50"), u8("S1 B2 3 1.50"), u8("S3 B4 1 0.50"), u8("S2 P1 2 2.00")}));

    // On the Sunday before, 王五's Friday loan is not late by any open day.
    lendora::db::DbResult<QList<ReaderNotice>> sunday = service.collect(day("2026-03-08"));
    QVERIFY(sunday);
    for (const ReaderNotice& n : sunday.value()) {
        QVERIFY(n.readerNumber != u8("S3"));
    }
}

void tst_OverdueNotices::pdfHoldsEachReadersItems() {
    lendora::db::DbResult<QList<ReaderNotice>> notices = OverdueNoticeService(db()).collect(m_day);
    QVERIFY(notices);
    QTemporaryDir dir;
    const QString path = dir.filePath(u8("催还单.pdf"));
    QString error;
    QVERIFY2(writeNoticesPdf(noticesHtml(notices.value(), m_day), u8("催还单"), path, &error), qPrintable(error));

    QProcess pdftotext;
    pdftotext.start(u8("pdftotext"), {path, u8("-")});
    QVERIFY(pdftotext.waitForFinished(30000));
    QCOMPARE(pdftotext.exitCode(), 0);
    // pdftotext gives some ideographs as their radical forms; NFKC folds them back.
    const QString text = QString::fromUtf8(pdftotext.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    // One slip per reader, each holding exactly his own items and his total.
    const QStringList slips = text.split(u8("催还单")).mid(1);
    QCOMPARE(slips.size(), 3);
    const QList<QPair<QString, QStringList>> expected{{u8("张三"), {u8("B1"), u8("B2"), u8("4.00")}},
                                                      {u8("王五"), {u8("B4"), u8("0.50")}},
                                                      {u8("李四"), {u8("P1"), u8("2.00")}}};
    const QStringList everyItem{u8("B1"), u8("B2"), u8("B3"), u8("B4"), u8("B5"), u8("P1")};
    for (int i = 0; i < 3; ++i) {
        const QString& slip = slips.at(i);
        QVERIFY2(slip.contains(expected.at(i).first), qPrintable(slip));
        for (const QString& item : everyItem) {
            const bool his = expected.at(i).second.contains(item);
            QVERIFY2(slip.contains(u8("名称") + item) == his, qPrintable(item + u8(" in ") + slip));
        }
        QVERIFY2(slip.contains(u8("罚款共计") + expected.at(i).second.last() + u8("元")), qPrintable(slip));
    }
    // The class of the first two slips is named before them, the other class on a page of its own.
    QVERIFY(text.indexOf(u8("一年级1班")) < text.indexOf(u8("张三")));
    QVERIFY(text.indexOf(u8("一年级2班")) > text.indexOf(u8("王五")));
    QVERIFY(text.contains(QChar(u'\f')));
}

QTEST_MAIN(tst_OverdueNotices)
#include "tst_overduenotices.moc"
