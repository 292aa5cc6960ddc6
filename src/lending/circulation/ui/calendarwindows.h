#pragma once
// fCalendar, fExtend, fNotices

#include "core/clock.h"
#include "db/database.h"
#include "lending/circulation/calendar.h"
#include "lending/circulation/dueextension.h"
#include "lending/circulation/overduenotices.h"

#include <QWidget>

#include <functional>

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTextBrowser;
class QTreeWidget;

namespace lendora::circulation {

// Shows a statement's result in the desk's list window (which prints and exports it).
using ShowList = std::function<void(const QString& statement, const QString& title, const QVariantList& params)>;

// "开馆日历" (fCalendar): a month view where a click closes an open day or opens a closed one, the
// weekly closing days, the two rules, and the list of named closures with their dates.
class fCalendar : public QWidget {
    Q_OBJECT
public:
    fCalendar(db::Database& db, const Clock& clock, QWidget* parent = nullptr);

    // The month view's click, as the operator makes it.
    void toggleDay(const QDate& day);
    QCalendarWidget* monthView() const { return m_month; }

private:
    void reload();
    void paintMonth();
    void saveRules();
    void closeRange();
    void openRange();
    void removeSelected();
    void report(const CalendarService::Change& change);

    CalendarService m_service;
    Calendar m_calendar;
    QCalendarWidget* m_month = nullptr;
    QList<QCheckBox*> m_weekly;
    QComboBox* m_dueRule = nullptr;
    QComboBox* m_fineDays = nullptr;
    QTreeWidget* m_ranges = nullptr;
    QLineEdit* m_name = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLabel* m_status = nullptr;
};

// "假期顺延" (fExtend): the span of due dates, the new due date and the filters; "预览" tells what
// would move, "顺延" moves it; the runs done so far with their loans in the list window.
class fExtend : public QWidget {
    Q_OBJECT
public:
    fExtend(db::Database& db, const Clock& clock, std::function<QString()> operatorName, ShowList showList,
            QWidget* parent = nullptr);

private:
    ExtensionRequest request() const;
    void preview();
    void extend();
    void reloadRuns();
    void listSelectedRun();

    db::Database& m_db;
    DueExtensionService m_service;
    std::function<QString()> m_operatorName;
    ShowList m_showList;
    QDateEdit* m_dueFrom = nullptr;
    QDateEdit* m_dueTo = nullptr;
    QDateEdit* m_newDue = nullptr;
    QComboBox* m_type = nullptr;
    QComboBox* m_department = nullptr;
    QPushButton* m_extend = nullptr;
    QLabel* m_summary = nullptr;
    QTreeWidget* m_runs = nullptr;
};

// "催还单" (fNotices): the overdue loans of a day as slips, previewed in the window, printed,
// saved as PDF, or shown in the list window.
class fNotices : public QWidget {
    Q_OBJECT
public:
    fNotices(db::Database& db, const Clock& clock, ShowList showList, QWidget* parent = nullptr);

    void make();
    QString html() const { return m_html; }

private:
    void printPreview();
    void print();
    void savePdf();
    void showInList();

    OverdueNoticeService m_service;
    ShowList m_showList;
    QDateEdit* m_day = nullptr;
    QLabel* m_summary = nullptr;
    QTextBrowser* m_preview = nullptr;
    QList<QPushButton*> m_outputs;
    QString m_html;
    QDate m_madeFor;
};

} // namespace lendora::circulation
