#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QPrinter;
class QWidget;

namespace lendora::reports {

class ListSession;

// The dialogs the list window and the list output ask: input boxes, the save dialog, the print
// dialog and the print preview. Tests replace them with ScriptedPrompts.
class ReportPrompts {
public:
    virtual ~ReportPrompts() = default;

    // An input box; nullopt when cancelled.
    virtual std::optional<QString> askText(QWidget* parent, const QString& prompt, const QString& proposal);
    // A question with Yes and No, No the default; whether Yes.
    virtual bool confirm(QWidget* parent, const QString& question);
    // The list window's column chooser "输出列表项", modal.
    virtual void chooseColumns(QWidget* parent, ListSession& session);
    // The save dialog offering .xlsx, .csv and PDF; the chosen path with its suffix, or empty.
    virtual QString askExportFile(QWidget* parent, const QString& proposedName);
    // The print dialog; whether to print.
    virtual bool confirmPrint(QWidget* parent, QPrinter& printer);
    // The print preview, painting with `paint`; returns when it closes. Whether it was printed.
    virtual bool preview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint);

    ReportPrompts() = default;

protected:
    ReportPrompts(const ReportPrompts&) = default;
    ReportPrompts& operator=(const ReportPrompts&) = default;
};

// Prompts with answers set beforehand, for tests and headless runs. Unanswered questions are
// cancelled; previews paint once into the printer they are given and count.
class ScriptedPrompts : public ReportPrompts {
public:
    QList<std::optional<QString>> textAnswers;
    QList<bool> confirmAnswers; // No when none is left
    QStringList questions;
    std::optional<QList<bool>> columnChoice; // the ticks the column chooser gets, when it opens
    int columnChoices = 0;
    QString exportPath;
    QString printDocName; // the document name the last print or preview had
    bool printAnswer = true;
    QStringList asked;
    int previews = 0;

    std::optional<QString> askText(QWidget* parent, const QString& prompt, const QString& proposal) override;
    bool confirm(QWidget* parent, const QString& question) override;
    void chooseColumns(QWidget* parent, ListSession& session) override;
    QString askExportFile(QWidget* parent, const QString& proposedName) override;
    bool confirmPrint(QWidget* parent, QPrinter& printer) override;
    bool preview(QWidget* parent, QPrinter& printer, const std::function<void(QPrinter*)>& paint) override;
};

} // namespace lendora::reports
