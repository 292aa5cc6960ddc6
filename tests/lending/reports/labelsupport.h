#pragma once

#include <QDir>
#include <QFile>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// Reading printed labels back with other programs: pdftoppm renders the pages, zbarimg reads the
// barcodes on them, pdftotext finds the printed words and their boxes.
namespace labeltest {

// Every barcode on every page of `pdf`, as "CODE-128:number" or "CODE-39:number".
inline QStringList decodeBarcodes(const QString& pdf, const QString& folder, int dpi = 600) {
    QProcess render;
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                              QStringLiteral("-png"), pdf, folder + QStringLiteral("/page")});
    if (!render.waitForFinished(120000) || render.exitCode() != 0) {
        return {QStringLiteral("pdftoppm failed: ") + QString::fromUtf8(render.readAllStandardError())};
    }
    QStringList decoded;
    const QStringList pages = QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString& page : pages) {
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), folder + u'/' + page});
        zbar.waitForFinished(120000);
        for (const QString& line : QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
            decoded << line.trimmed();
        }
        QFile::remove(folder + u'/' + page);
    }
    return decoded;
}

// The words pdftotext finds on page 1, with their boxes in millimetres.
struct Word {
    QString text;
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
};

inline QList<Word> pdfWords(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                          QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    constexpr double mmPerPoint = 25.4 / 72.0;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        words.append({m.captured(5).normalized(QString::NormalizationForm_KC), m.captured(1).toDouble() * mmPerPoint,
                      m.captured(2).toDouble() * mmPerPoint, m.captured(3).toDouble() * mmPerPoint,
                      m.captured(4).toDouble() * mmPerPoint});
    }
    return words;
}

} // namespace labeltest
