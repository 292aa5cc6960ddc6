#pragma once

#include "core/noticesink.h"
#include "lending/reports/listprinter.h"
#include "lending/reports/printsetupstore.h"
#include "lending/reports/ui/reportprompts.h"

#include <QStringList>

class QAbstractItemView;
class QPrinter;
class QWidget;

namespace lendora::reports {

// The lines a statistics report prints under its title and after its table.
struct ReportLines {
    QStringList header;
    QStringList footer;
    // A chart printed above the table (see ListPrintJob::figure).
    std::function<void(QPainter&, const QRectF&)> figure = {};
    double figureAspect = 0.6;
};

// Printing, preview and export of any list view, of any table source and of the statistics
// reports: what "预览 &V", "打印 &P", "所选 &S" and "输出 &O" of the list window and of the list
// context menu call. A list carries its title, the operator and the date; only a report carries
// lines of its own.
class ListOutput {
public:
    ListOutput(ReportPrompts& prompts, PrintSetupStore& setups, shell::NoticeSink& notices);
    Q_DISABLE_COPY_MOVE(ListOutput)

    void setOperatorName(const QString& name) { m_operator = name; }
    // When set, printing goes to this PDF file instead of a printer (headless runs, tests).
    void setPrintToFile(const QString& pdfPath) { m_printFile = pdfPath; }

    // The rows of a list view as it shows them, with its title and the operator: the print
    // preview, or the print dialog and the printer. The page setup of `title` is used and kept.
    bool previewList(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    bool printList(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    // The same for any source (the whole result behind the list window).
    bool previewSource(const TableSource& source, const QString& title, QWidget* parent = nullptr);
    bool printSource(const TableSource& source, const QString& title, QWidget* parent = nullptr);
    // "所选 &S": the selected rows as a report, in preview, from the default setup.
    bool printSelected(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    // A statistics report: captions and cell values row by row with its own lines, in preview, from
    // the default setup.
    bool printReport(const QString& title, const QStringList& captions, const QStringList& cells,
                     const ReportLines& lines, QWidget* parent = nullptr);
    // "输出 &O": the save dialog, then .xlsx, .csv or PDF of what the list shows, or of a source.
    bool exportList(QAbstractItemView* view, const QString& title, QWidget* parent = nullptr);
    bool exportSource(const TableSource& source, const QString& title, QWidget* parent = nullptr);

private:
    bool run(const TableSource& source, const ListPrintJob& job, bool preview, bool keepSetup, QWidget* parent);
    ListPrintJob job(const QString& title, bool withOperator, const ReportLines& lines = {}) const;

    ReportPrompts& m_prompts;
    PrintSetupStore& m_setups;
    shell::NoticeSink& m_notices;
    QString m_operator;
    QString m_printFile;
};

} // namespace lendora::reports
