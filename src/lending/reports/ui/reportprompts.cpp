/*
 * Puts up the real dialogs behind the ReportPrompts interface: input box, yes/no question, column
 * chooser, save dialog, print dialog and print preview. ScriptedPrompts gives the same calls
 * answers queued beforehand and records what was asked. A queued answer is used once, in order,
 * and a call with no answer left acts as a cancel.
 */
#include "lending/reports/ui/reportprompts.h"

#include "lending/reports/listsession.h"
#include "lending/reports/tableexport.h"
#include "lending/reports/ui/columnchooser.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace lendora::reports {

std::optional<QString> ReportPrompts::askText(QWidget* parent, const QString& prompt, const QString& proposal) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, QStringLiteral("Lendora"), prompt, QLineEdit::Normal, proposal, &ok);
    // A confirmed empty entry comes back as an empty string, not as nullopt.
    return ok ? std::optional<QString>(answer) : std::nullopt;
}

bool ReportPrompts::confirm(QWidget* parent, const QString& question) {
    return QMessageBox::question(parent, QStringLiteral("Lendora"), question, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void ReportPrompts::chooseColumns(QWidget* parent, ListSession& session) {
    // The chooser runs modally and its result is not read.
    ColumnChooser chooser(session, parent);
    chooser.exec();
}

QString ReportPrompts::askExportFile(QWidget* parent, const QString& proposedName) {
    const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
    const QString csv = QStringLiteral("CSV 文本 (*.csv)");
    const QString pdf = QStringLiteral("PDF 文件 (*.pdf)");
    // Preselects the Excel filter, and the dialog writes the filter actually chosen back into
    // `chosen`.
    QString chosen = xlsx;
    // The dialog adds no suffix itself: a known one the operator typed wins over the file type.
    const QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("输出"), proposedName,
                                     xlsx + QStringLiteral(";;") + csv + QStringLiteral(";;") + pdf, &chosen);
    if (path.isEmpty()) {
        return {};
    }
    // The filter text chosen gives the format; anything other than the CSV or PDF filter counts as
    // Excel.
    const ExportFormat format = chosen == csv   ? ExportFormat::Csv
                                : chosen == pdf ? ExportFormat::Pdf
                                                : ExportFormat::Xlsx;
    return exportPathWithSuffix(path, format, proposedName);
}

bool ReportPrompts::confirmPrint(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ReportPrompts::preview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("listPreview"));
    dialog.setWindowState(Qt::WindowMaximized);
    // The lambda holds `paint` by reference, which is valid because the dialog lives only until
    // exec returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(p); });
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> ScriptedPrompts::askText(QWidget*, const QString& prompt, const QString&) {
    asked << prompt;
    // A queued entry may itself be nullopt, which stands for a cancelled box.
    return textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
}

bool ScriptedPrompts::confirm(QWidget*, const QString& question) {
    questions << question;
    return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
}

void ScriptedPrompts::chooseColumns(QWidget*, ListSession& session) {
    ++columnChoices;
    // Counts every opening; only when ticks are set are they applied and the session rebuilt.
    if (columnChoice) {
        session.setVisibility(*columnChoice);
        session.rebuild();
    }
}

QString ScriptedPrompts::askExportFile(QWidget*, const QString&) {
    return exportPath;
}

bool ScriptedPrompts::confirmPrint(QWidget*, QPrinter& printer) {
    printDocName = printer.docName();
    return printAnswer;
}

bool ScriptedPrompts::preview(QWidget*, QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    printDocName = printer.docName();
    ++previews;
    // Paints once, straight away, and reports not printed.
    paint(&printer);
    return false;
}

} // namespace lendora::reports
