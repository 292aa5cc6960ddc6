#pragma once

#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/workbook.h"

#include <QStringList>
#include <QTemporaryDir>

namespace lendora::test {

// Answers the import's questions as a test says and remembers what was asked.
class ScriptedImportPrompts final : public maintenance::ImportPrompts {
public:
    bool duplicateAnswer = true; // OK
    bool confirmAnswer = true;   // Yes
    QStringList warnings;
    QStringList questions;
    QString lastProgress;

    bool warnDuplicate(const QString& text) override {
        warnings << text;
        return duplicateAnswer;
    }
    void progress(const QString& text, int, int) override { lastProgress = text; }
    bool confirm(const QString& text) override {
        questions << text;
        return confirmAnswer;
    }
};

// The header of a target's template, and a row of it with the named cells filled.
inline QStringList templateHeader(maintenance::ImportTarget target) {
    QStringList header;
    for (const maintenance::ImportColumn& c : maintenance::importColumns(target, {})) {
        header << c.sheetColumn;
    }
    return header;
}

inline QStringList templateRow(const QStringList& header, const QHash<QString, QString>& cells) {
    QStringList row(header.size());
    for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
        const qsizetype i = header.indexOf(it.key());
        if (i >= 0) {
            row[i] = it.value();
        }
    }
    return row;
}

// Writes a one-sheet workbook "Sheet1" into `dir` and returns its path (empty on failure).
inline QString writeSheet(const QTemporaryDir& dir, const QString& name, const QList<QStringList>& rows) {
    const QString path = dir.filePath(name);
    QString error;
    if (!maintenance::writeWorkbook(path, {maintenance::SheetData{QStringLiteral("Sheet1"), rows}}, &error)) {
        return {};
    }
    return path;
}

} // namespace lendora::test
