#pragma once

#include "lending/reports/listprinter.h"
#include "lending/reports/printsetupstore.h"
#include "lending/reports/ui/reportprompts.h"
#include "lending/shell/noticesink.h"

#include <QStringList>

class QAbstractItemView;
class QPrinter;
class QWidget;

namespace lendora::reports {

// The header-line and footer-line lists the last statistic filled; printed lists carry them too.
struct ReportLines {
    QStringList header;
    QStringList footer;
};

// Printing, preview and export of any list view and of the statistics reports: what "预览 &V",
// "打印 &P", "所选 &S" and "输出 &O" of the list window and of the list context menu call.
class ListOutput {
public:
    ListOutput(ReportPrompts& prompts, PrintSetupStore& setups, shell::NoticeSink& notices);
    Q_DISABLE_COPY_MOVE(ListOutput)

    void setOperatorName(const QString& name) { m_operator = name; }
    void setReportLines(const ReportLines& lines) { m_lines = lines; }
    const ReportLines& reportLines() const { return m_lines; }
    // When set, printing goes to this PDF file instead of a printer (headless runs, tests).
    void setPrintToFile(const QString& pdfPath) { m_printFile = pdfPath; }

    // The list with its title, operator and the report lines: the print preview, or the print
    // dialog and the printer. The page setup of `title` is used and kept afterwards.
    bool previewList(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    bool printList(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    // "所选 &S": the selected rows as a report, in preview, from the default setup.
    bool printSelected(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    // A statistics report: captions and cell values row by row, in preview, from the default setup.
    bool printReport(const QString& title, const QStringList& captions, const QStringList& cells,
                     QWidget* parent = nullptr);
    // "输出 &O": the save dialog, then .xlsx, .csv or PDF of what the list shows.
    bool exportList(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);

private:
    bool run(const TableSource& source, const ListPrintJob& job, bool preview, bool keepSetup, QWidget* parent);
    ListPrintJob job(const QString& title, bool withOperator) const;

    ReportPrompts& m_prompts;
    PrintSetupStore& m_setups;
    shell::NoticeSink& m_notices;
    QString m_operator;
    ReportLines m_lines;
    QString m_printFile;
};

} // namespace lendora::reports
