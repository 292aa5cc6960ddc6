/*
 * Turns a list view, any table source or a statistics report into a print preview, a printed job
 * or an exported file, and reports cancel, failure or success as a notice. Each public entry
 * builds a ListPrintJob with job() and hands it to run(). run() sets up a QPrinter from the page
 * setup stored under the title, lets ReportPrompts show the preview or the print dialog, and
 * paints through ListPrinter. The stored setups are shared across runs: run() saves the chosen
 * layout back, while printSelected and printReport remove it first so they open from the default.
 * Export skips the printer and goes through exportTable, with the format taken from the chosen
 * file name.
 */
#include "lending/reports/ui/listoutput.h"

#include "db/dberror.h"
#include "lending/reports/tableexport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPrinter>

#include <algorithm>

namespace lendora::reports {

namespace {

// Used by both run() and exportSource, so a cancel on either path shows the same short notice.
const Notice kCancelled{QStringLiteral("输出已取消"), 2000, Sound::Information};

} // namespace

ListOutput::ListOutput(ReportPrompts& prompts, PrintSetupStore& setups, shell::NoticeSink& notices)
    : m_prompts(prompts)
    , m_setups(setups)
    , m_notices(notices) {}

// The operator name is filled only when withOperator is set, so the selected-rows and report paths
// print without it; the application font is what run() later measures with when choosing
// landscape.
ListPrintJob ListOutput::job(const QString& title, bool withOperator, const ReportLines& lines) const {
    ListPrintJob j;
    j.title = title;
    j.operatorName = withOperator ? m_operator : QString();
    j.headerLines = lines.header;
    j.footerLines = lines.footer;
    j.figure = lines.figure;
    j.figureAspect = lines.figureAspect;
    j.font = QApplication::font();
    return j;
}

// The paint lambda captures `error` and `cancelled` by reference; run() reads them once the
// preview or the print dialog has returned. Returns true only when the operator confirmed and
// nothing failed or was cancelled.
bool ListOutput::run(const TableSource& source, const ListPrintJob& j, bool preview, bool keepSetup, QWidget* parent) {
    QPrinter printer(QPrinter::HighResolution);
    // The print dialog proposes "<document name>.pdf" for printing to a file: a title such as
    // "‘2026/12/13’当天借出的书籍和期刊" must not turn into folders.
    QString docName = exportFileName(j.title);
    // Cuts as many characters as ".xlsx" has from the end of the export name, so the dialog can
    // add ".pdf" to the bare name.
    docName.chop(QStringLiteral(".xlsx").size());
    printer.setDocName(docName);
    // With a print file set, the printer writes a PDF to that fixed name; the dialogs are still
    // shown.
    if (!m_printFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_printFile);
    }
    PageSetup setup;
    // A setup stored under the title wins; only without one does the landscape check apply,
    // otherwise the default PageSetup is portrait.
    if (const std::optional<PageSetup> stored = m_setups.load(j.title)) {
        setup = *stored;
    } else if (ListPrinter::prefersLandscape(source, j.font)) {
        setup.orientation = QPageLayout::Landscape;
    }
    printer.setPageLayout(setup.pageLayout());
    ListPrintJob printing = j;
    // Lets the job abort the printer while painting; the lambda holds a reference to the local
    // printer, so it is valid only inside this call.
    printing.abandon = [&printer] {
        printer.abort();
    };
    QString error;
    bool cancelled = false;
    auto paint = [&](QPrinter* p) {
        error.clear();
        // A negative result means the print failed; whether that was the operator's cancel is
        // asked of the source, and a failure without a message still gets one.
        if (ListPrinter::print(p, source, printing, &error) < 0) {
            cancelled = source.wasCancelled();
            if (error.isEmpty()) {
                error = QStringLiteral("打印失败");
            }
        }
    };
    bool confirmed = false;
    if (preview) {
        m_prompts.preview(parent, printer, paint);
        confirmed = true; // the preview itself is the confirmation; its page setup is kept
    } else {
        confirmed = m_prompts.confirmPrint(parent, printer);
        if (confirmed) {
            paint(&printer);
        }
    }
    // Checked before `error`: a cancel also leaves `error` set, so this order keeps a cancel from
    // being reported as a failure.
    if (cancelled) {
        // Printing to a file writes straight under its name; what was drawn before the cancel is no
        // document.
        if (!preview && printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            QFile::remove(printer.outputFileName());
        }
        m_notices.show(kCancelled);
        return false;
    }
    if (!error.isEmpty()) {
        m_notices.show({error, 3000, Sound::Refusal});
        return false;
    }
    // Only a confirmed run stores its layout; a failed save only shows a notice and the run still
    // returns true.
    if (confirmed && keepSetup) {
        if (const db::DbStatus s = m_setups.save(j.title, PageSetup::fromPageLayout(printer.pageLayout())); !s) {
            m_notices.show(db::ReportError(s.error));
        }
    }
    return confirmed;
}

bool ListOutput::previewList(QAbstractItemView* view, const QString& title, QWidget* parent) {
    // A missing view or model returns false without any notice.
    if (!view || !view->model()) {
        return false;
    }
    return previewSource(ModelTableSource(view->model()), title, parent);
}

bool ListOutput::printList(QAbstractItemView* view, const QString& title, QWidget* parent) {
    if (!view || !view->model()) {
        return false;
    }
    return printSource(ModelTableSource(view->model()), title, parent);
}

bool ListOutput::previewSource(const TableSource& source, const QString& title, QWidget* parent) {
    return run(source, job(title, true), true, true, parent);
}

bool ListOutput::printSource(const TableSource& source, const QString& title, QWidget* parent) {
    return run(source, job(title, true), false, true, parent);
}

bool ListOutput::printSelected(QAbstractItemView* view, const QString& title, QWidget* parent) {
    if (!view || !view->model() || !view->selectionModel()) {
        return false;
    }
    QList<int> rows;
    // Whole selected rows first; if there are none, for example when single cells are selected,
    // the distinct rows of the selected cells are taken. Cells in rows 5, 2 and 5 give rows 2 and
    // 5 after the sort, so the print follows the list's order.
    for (const QModelIndex& index : view->selectionModel()->selectedRows()) {
        rows << index.row();
    }
    if (rows.isEmpty()) {
        for (const QModelIndex& index : view->selectionModel()->selectedIndexes()) {
            if (!rows.contains(index.row())) {
                rows << index.row();
            }
        }
    }
    std::sort(rows.begin(), rows.end());
    if (rows.isEmpty()) {
        m_notices.show({QStringLiteral("没有打印内容!"), 2000, Sound::Warning});
        return false;
    }
    // The stored setup is dropped so this print opens from the default layout.
    m_setups.remove(title);
    return run(ModelTableSource(view->model(), rows), job(title, false), true, true, parent);
}

bool ListOutput::printReport(const QString& title, const QStringList& captions, const QStringList& cells,
                             const ReportLines& lines, QWidget* parent) {
    // A report always starts from the default setup.
    m_setups.remove(title);
    return run(MemoryTableSource::fromCells(captions, cells), job(title, false, lines), true, true, parent);
}

bool ListOutput::exportList(QAbstractItemView* view, const QString& title, QWidget* parent) {
    if (!view || !view->model()) {
        return false;
    }
    return exportSource(ModelTableSource(view->model()), title, parent);
}

bool ListOutput::exportSource(const TableSource& source, const QString& title, QWidget* parent) {
    const QString path = m_prompts.askExportFile(parent, exportFileName(title));
    // An empty path means the save dialog was dismissed: false, with no notice.
    if (path.isEmpty()) {
        return false;
    }
    // The format comes only from the file name; a name it cannot map gets a refusal notice.
    const std::optional<ExportFormat> format = exportFormatFromName(path);
    if (!format) {
        m_notices.show({QStringLiteral("不支持的格式"), 3000, Sound::Refusal});
        return false;
    }
    const ExportOutcome outcome = exportTable(source, *format, job(title, true), path);
    if (outcome.cancelled) {
        m_notices.show(kCancelled);
        return false;
    }
    if (!outcome) {
        m_notices.show({outcome.error, 3000, Sound::Refusal});
        return false;
    }
    m_notices.show({QStringLiteral("输出完成: ") + QDir::toNativeSeparators(path), 3000, Sound::Information});
    return true;
}

} // namespace lendora::reports
