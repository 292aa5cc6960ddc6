/*
 * Drives the calendar, due-date extension, notice and return windows against a fresh, unseeded
 * test database. init writes the closing rules through CalendarService and adds the loans through
 * the circulation fixture helpers. Each test opens one window and finds its widgets by object
 * name. It acts through those widgets or through public calls such as toggleDay, then checks both
 * the widgets and what the services read back from the database. The mock clock stands at
 * 2026-03-09, so B1 (due 2026-01-16) is overdue and B2 (due 2026-04-05) is not, and the extension,
 * notice and return checks all rely on that split.
 */
#include "circulationfixture.h"
#include "core/noticerecorder.h"
#include "lending/circulation/calendar.h"
#include "lending/circulation/ui/calendarwindows.h"
#include "lending/circulation/ui/returnwindow.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

using namespace circulationtest;
using namespace lendora;
using namespace lendora::circulation;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

namespace {
// Parses an ISO yyyy-MM-dd literal; malformed text gives an invalid QDate rather than an error.
QDate day(const char* text) {
    return QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd"));
}
// Where a run leaves the windows' pictures when asked to (LENDORA_GRAB_DIR), for a look at them.
void grab(QWidget* w, const QString& name) {
    // Nothing is saved unless the variable is set and non-empty, so ordinary runs write no files;
    // otherwise the picture goes to <dir>/<name>.png.
    const QByteArray dir = qgetenv("LENDORA_GRAB_DIR");
    if (!dir.isEmpty()) {
        w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}
template <class T>
T* child(QWidget* w, const char* name) {
    // Returns nullptr when no child of that type and object name exists, after logging the name,
    // so a renamed widget shows up in the log.
    T* found = w->findChild<T*>(QString::fromLatin1(name));
    if (!found) {
        qWarning() << "no" << name;
    }
    return found;
}
} // namespace

// The calendar, extension and notice windows bound to their services, and the return window
// telling the closed days it did not count.
class tst_CalendarWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    // Dropping the database here and building a new one in init gives every test function its own
    // empty database.
    void cleanup() { m_db.reset(); }
    void monthViewClickTogglesADay();
    void extensionPreviewsRunsAndLists();
    void noticesShowTheSlips();
    void returnWindowTellsTheDaysNotCounted();

private:
    Database& db() { return m_db->db(); }
    std::unique_ptr<TestDatabase> m_db;
    // Fixed at Monday 2026-03-09 09:00; the windows under test take today from this clock.
    MockClock m_clock{QDateTime(QDate(2026, 3, 9), QTime(9, 0))};
};

void tst_CalendarWindows::init() {
    TestDatabase::Options options;
    // Without seed data, the readers, items, loans and calendar rules written below are the only
    // rows.
    options.seed = false;
    m_db = std::make_unique<TestDatabase>(options);
    LENDORA_VERIFY_DB(*m_db);
    CalendarService calendar(db());
    // Day 7 in Qt's numbering is Sunday, so every Sunday is closed unless opened as a make-up day.
    QVERIFY(calendar.setWeeklyClosed({7}));
    // 17 January to 28 February inclusive is 15 + 28 = 43 days, the figure the range list shows
    // for this row.
    QVERIFY(calendar.close(day("2026-01-17"), day("2026-02-28"), u8("寒假")));
    QVERIFY(calendar.close(day("2026-04-04"), day("2026-04-06"), u8("清明节")));
    QVERIFY(addType(db(), u8("学生"), {{u8("书籍每日租金"), money("0.10")}, {u8("书籍超期罚款"), money("0.50")}}));
    QVERIFY(addReader(db(), u8("S1"), u8("学生"), {{u8("部门"), u8("一年级1班")}, {u8("读者姓名"), u8("张三")}}));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B1"), 1, 0));
    QVERIFY(addItem(db(), ItemKind::Book, u8("B2"), 1, 0));
    // B1 falls due Friday 2026-01-16, the day before the winter closure starts.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B1"), day("2026-01-05"), day("2026-01-16")));
    // B2 falls due 2026-04-05, inside the Qingming closure and inside the April due range the
    // extension test uses.
    QVERIFY(addLoan(db(), ItemKind::Book, u8("S1"), u8("B2"), day("2026-03-01"), day("2026-04-05")));
}

void tst_CalendarWindows::monthViewClickTogglesADay() {
    fCalendar w(db(), m_clock);
    w.show();
    QTreeWidget* ranges = child<QTreeWidget>(&w, "lstRanges");
    // Only the two named ranges from init are rows; the weekly Sunday rule shows as a checkbox
    // instead.
    QCOMPARE(ranges->topLevelItemCount(), 2);
    QCOMPARE(ranges->topLevelItem(0)->text(0), u8("寒假"));
    QCOMPARE(ranges->topLevelItem(0)->text(3), u8("43"));
    QVERIFY(child<QCheckBox>(&w, "cekWeek7")->isChecked());

    // Tuesday 03-10 closes; clicked again it opens; Sunday 03-15 opens as a make-up day.
    w.toggleDay(day("2026-03-10"));
    // A new CalendarService load reads back from the database, so this proves the toggle was
    // stored and not only painted.
    QVERIFY(!CalendarService(db()).load().value().isOpen(day("2026-03-10")));
    QCOMPARE(w.monthView()->dateTextFormat(day("2026-03-10")).toolTip(), u8("闭馆"));
    QCOMPARE(child<QLabel>(&w, "lblStatus")->text(), u8("2026-03-10 已设为闭馆。"));
    // 03-15 is a Sunday closed by the weekly rule, so toggling it opens it as a make-up day.
    w.toggleDay(day("2026-03-15"));
    QVERIFY(CalendarService(db()).load().value().isOpen(day("2026-03-15")));
    grab(&w, u8("calendar"));
    w.toggleDay(day("2026-03-10"));
    QVERIFY(CalendarService(db()).load().value().isOpen(day("2026-03-10")));

    // A named range from the form, and a refusal shown in the window.
    child<QLineEdit>(&w, "txtName")->setText(u8("劳动节"));
    child<QDateEdit>(&w, "dtpFrom")->setDate(day("2026-05-01"));
    child<QDateEdit>(&w, "dtpTo")->setDate(day("2026-05-05"));
    child<QPushButton>(&w, "cmdClose")->click();
    QCOMPARE(ranges->topLevelItemCount(), 3);
    QCOMPARE(ranges->topLevelItem(2)->text(0), u8("劳动节"));
    // The to date now falls before the 05-01 from date, so the close is refused in the status
    // label and no fourth row appears.
    child<QDateEdit>(&w, "dtpTo")->setDate(day("2026-04-01"));
    child<QPushButton>(&w, "cmdClose")->click();
    QCOMPARE(child<QLabel>(&w, "lblStatus")->text(), u8("起始日期不能晚于截止日期！"));
    QCOMPARE(ranges->topLevelItemCount(), 3);
}

void tst_CalendarWindows::extensionPreviewsRunsAndLists() {
    QStringList listed;
    QVariantList boundTo;
    // The last argument takes the place of a list window: it records the title and the bound
    // parameters and checks that the query reads the extension-loans view.
    fExtend w(
        db(), m_clock, [] { return u8("王五"); },
        [&](const QString& sql, const QString& title, const QVariantList& params) {
            listed << title;
            boundTo = params;
            QVERIFY(sql.contains(u8("lendora_extension_loans")));
        });
    w.show();
    child<QDateEdit>(&w, "dtpDueFrom")->setDate(day("2026-04-01"));
    child<QDateEdit>(&w, "dtpDueTo")->setDate(day("2026-04-30"));
    child<QDateEdit>(&w, "dtpNewDue")->setDate(day("2026-05-11"));
    QComboBox* department = child<QComboBox>(&w, "cboDepartment");
    // S1 is the only reader in this department; with the April due range only B2 (due 04-05)
    // matches, while B1 (due 01-16) does not.
    department->setCurrentIndex(department->findText(u8("一年级1班")));
    QPushButton* extend = child<QPushButton>(&w, "cmdExtend");
    // Extend stays disabled until a preview has been made.
    QVERIFY(!extend->isEnabled());
    child<QPushButton>(&w, "cmdPreview")->click();
    QCOMPARE(child<QLabel>(&w, "lblSummary")->text(),
             u8("将顺延书籍1册、期刊0册，涉及读者1人，应还日期将改为2026-05-11。"));
    QVERIFY(extend->isEnabled());
    extend->click();
    QCOMPARE(child<QLabel>(&w, "lblSummary")->text(),
             u8("已顺延书籍1册、期刊0册，涉及读者1人，应还日期改为2026-05-11。"));
    // After a run the button is disabled again, so another run needs a fresh preview.
    QVERIFY(!extend->isEnabled());
    QTreeWidget* runs = child<QTreeWidget>(&w, "lstRuns");
    QCOMPARE(runs->topLevelItemCount(), 1);
    QCOMPARE(runs->topLevelItem(0)->text(1), u8("王五"));
    QCOMPARE(runs->topLevelItem(0)->text(5), u8("一年级1班"));
    grab(&w, u8("extension"));
    child<QPushButton>(&w, "cmdList")->click();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(boundTo.size(), 1);
    // The single bound parameter names the run just listed, and loansOf with it finds the one loan
    // that run extended.
    QCOMPARE(DueExtensionService(db(), m_clock).loansOf(boundTo.first().toString()).value().size(), 1);
}

void tst_CalendarWindows::noticesShowTheSlips() {
    QVariantList boundTo;
    fNotices w(db(), m_clock, [&](const QString&, const QString&, const QVariantList& params) { boundTo = params; });
    w.show();
    QVERIFY(!child<QPushButton>(&w, "cmdPdf")->isEnabled());
    child<QPushButton>(&w, "cmdMake")->click();
    // Only B1 is overdue on 03-09, as B2 is due later; hence one reader and one item, and the
    // preview names B1 but not B2.
    QCOMPARE(child<QLabel>(&w, "lblSummary")->text(), u8("截至2026-03-09逾期未还：读者1人，书刊1册。"));
    const QString shown = child<QTextBrowser>(&w, "txtPreview")->toPlainText();
    QVERIFY(shown.contains(u8("张三")) && shown.contains(u8("名称B1")) && !shown.contains(u8("名称B2")));
    grab(&w, u8("notices"));
    child<QPushButton>(&w, "cmdList")->click();
    // The list is bound to the clock's day and the day after it.
    QCOMPARE(boundTo, (QVariantList{day("2026-03-09"), day("2026-03-10")}));
}

// B1 was due Friday 01-16; back on Monday 03-09 after the winter vacation and Sundays: 52 calendar
// days late, of which the library was open on 03-02..03-07 and 03-09.
void tst_CalendarWindows::returnWindowTellsTheDaysNotCounted() {
    lendora::shell::NoticeRecorder notices;
    ReturnWindow w(ReturnDesk::Mode::Return, db(), m_clock, notices, DeskSession::fixed(u8("王五"), false));
    w.show();
    QLineEdit* reader = w.findChild<QLineEdit*>(u8("TxtBH"));
    reader->setText(u8("S1"));
    // Enter in the card box looks the reader up; Enter in the item box then adds B1 to the return
    // list.
    QTest::keyClick(reader, Qt::Key_Return);
    QLineEdit* item = w.findChild<QLineEdit*>(u8("TxtFindBH"));
    item->setText(u8("B1"));
    QTest::keyClick(item, Qt::Key_Return);
    QTreeWidget* list = w.findChild<QTreeWidget*>(u8("LvwGH"));
    QCOMPARE(list->topLevelItemCount(), 1);
    // 52 late days (15 in January, 28 in February, 9 in March) minus the 43 winter-closure days
    // and the Sundays 03-01 and 03-08 leave 7 counted days; 7 × 0.50 gives the 3.50 fine.
    QCOMPARE(list->topLevelItem(0)->text(9), u8("7"));
    QCOMPARE(list->topLevelItem(0)->text(10), u8("3.50"));
    QCOMPARE(list->topLevelItem(0)->toolTip(9), u8("应还日期2026-01-16后超期52天，其中闭馆45天不计，计罚款7天"));
    QCOMPARE(child<QLabel>(&w, "lblCounted")->text(), u8("超期天数只计开馆日，不计闭馆日45天"));
    grab(&w, u8("return"));
}

QTEST_MAIN(tst_CalendarWindows)
#include "tst_calendarwindows.moc"
