#include "lending/reports/ui/reportprompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

namespace lendora::reports {

std::optional<QString> ReportPrompts::askText(QWidget* parent, const QString& prompt, const QString& proposal) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, QStringLiteral("Lendora"), prompt, QLineEdit::Normal, proposal, &ok);
    return ok ? std::optional<QString>(answer) : std::nullopt;
}

QString ReportPrompts::askExportFile(QWidget* parent, const QString& proposedName) {
    const QString xlsx = QStringLiteral("Excel 工作簿 (*.xlsx)");
    const QString csv = QStringLiteral("CSV 文本 (*.csv)");
    const QString pdf = QStringLiteral("PDF 文件 (*.pdf)");
    QString chosen = xlsx;
    QString path =
        QFileDialog::getSaveFileName(parent, QStringLiteral("输出"), proposedName,
                                     xlsx + QStringLiteral(";;") + csv + QStringLiteral(";;") + pdf, &chosen);
    if (path.isEmpty()) {
        return {};
    }
    const QString suffix = chosen == csv   ? QStringLiteral(".csv")
                           : chosen == pdf ? QStringLiteral(".pdf")
                                           : QStringLiteral(".xlsx");
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    return path;
}

bool ReportPrompts::confirmPrint(QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

bool ReportPrompts::preview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    QPrintPreviewDialog dialog(&printer, parent);
    dialog.setObjectName(QStringLiteral("listPreview"));
    dialog.setWindowState(Qt::WindowMaximized);
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* p) { paint(p); });
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> ScriptedPrompts::askText(QWidget*, const QString& prompt, const QString&) {
    asked << prompt;
    return textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
}

QString ScriptedPrompts::askExportFile(QWidget*, const QString&) {
    return exportPath;
}

bool ScriptedPrompts::confirmPrint(QWidget*, QPrinter&) {
    return printAnswer;
}

bool ScriptedPrompts::preview(QWidget*, QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
    ++previews;
    paint(&printer);
    return false;
}

} // namespace lendora::reports
