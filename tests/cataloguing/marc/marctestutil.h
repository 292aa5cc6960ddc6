#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace marctest {

// "$" stands for the subfield delimiter U+001F in readable test texts.
inline QString sf(QString text) {
    return text.replace(QLatin1Char('$'), QChar(0x1F));
}

inline QString yazMarcdump() {
    return QStandardPaths::findExecutable(QStringLiteral("yaz-marcdump"));
}

// What yaz-marcdump prints for the bytes given as its input file, run with `args` before the file's
// name (by default its line format, the record's bytes passed through raw), or a null array when it
// cannot be run.
inline QByteArray yazDump(const QByteArray& bytes, const QStringList& args = {}) {
    const QString program = yazMarcdump();
    if (program.isEmpty()) {
        return {};
    }
    QTemporaryFile file;
    if (!file.open()) {
        return {};
    }
    file.write(bytes);
    file.flush();
    QProcess process;
    process.start(program, QStringList(args) << file.fileName());
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

// ISO 2709 records written by yaz-marcdump from its line format (UTF-8 text), in the named character
// set; a null array when it cannot be run.
inline QByteArray yazWrite(const QString& lines, const QString& charset = QStringLiteral("UTF-8")) {
    return yazDump(lines.toUtf8(),
                   {QStringLiteral("-i"), QStringLiteral("line"), QStringLiteral("-o"), QStringLiteral("marc"),
                    QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"), charset});
}

// The records of a line dump, one list of lines each, with every subfield value
// trimmed, so that texts of readers that trim values and of readers that keep
// blanks compare equal. yaz's warnings (lines in parentheses or comments) are dropped.
// Blanks and control characters off both ends, as the record model trims subfield values.
inline QString trimControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= 0x20) {
        ++first;
    }
    while (last > first && text.at(last - 1).unicode() <= 0x20) {
        --last;
    }
    return text.mid(first, last - first);
}

inline QList<QStringList> normalisedRecords(const QString& dump) {
    QList<QStringList> records;
    QStringList current;
    for (const QString& line : dump.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('(')) || line.startsWith(QLatin1String("<!--"))) {
            continue;
        }
        if (line.isEmpty()) {
            if (!current.isEmpty()) {
                records << current;
                current.clear();
            }
            continue;
        }
        QString folded = line;
        if (current.isEmpty() || folded.size() < 7 || !folded.mid(7).contains(QLatin1String("$"))) {
            current << folded.trimmed();
            continue;
        }
        // "tag ii $a value $b value": keep tag and indicators, trim each value.
        QStringList parts = folded.mid(7).split(QLatin1String(" $"));
        QString rebuilt = folded.left(7);
        for (QString part : parts) {
            if (part.startsWith(QLatin1Char('$'))) {
                part.remove(0, 1);
            }
            rebuilt += QLatin1String(" $") + part.left(1) + QLatin1Char(' ') + trimControls(part.mid(2));
        }
        current << rebuilt;
    }
    if (!current.isEmpty()) {
        records << current;
    }
    return records;
}

} // namespace marctest
