// The export's cell readings taken by hand against the general readings they stand in for: the text
// of a result value against db::displayText, date and number cells against QDateTime's local-time
// reading and the number pattern, and a workbook of awkward cells read back by openpyxl. The suite
// runs in a zone with daylight saving, where a wall-clock time can be missing from its day.
#include "core/money.h"
#include "db/listfill.h"
#include "lending/reports/columnkind.h"
#include "lending/reports/tableexport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

using namespace lendora;
using namespace lendora::reports;

namespace {

// What the export read before the hand readings.
std::optional<QDateTime> referenceDate(const QString& text) {
    // Tries the seconds form first, then the minutes form, then a bare date at midnight, all on
    // the trimmed text. For example, " 2024-03-01 13:05 " fails the first form and matches the
    // second as 13:05:00.
    const QString t = text.trimmed();
    // The format reading builds the value in the local zone that initTestCase sets, so the
    // daylight-saving texts are read under New York rules here and in the export alike.
    QDateTime dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid()) {
        dt = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd hh:mm"));
    }
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(t, QStringLiteral("yyyy-MM-dd"));
        if (d.isValid()) {
            // A bare date is given midnight so that "2024-03-01" and "2024-03-01 00:00:00" give
            // the same value.
            dt = QDateTime(d, QTime(0, 0));
        }
    }
    // The year floor holds on every path: "1900-01-01" is kept, while "1899-12-31" and
    // "0999-01-01" parse but are turned away.
    if (!dt.isValid() || dt.date().year() < 1900) {
        return std::nullopt;
    }
    return dt;
}

std::optional<double> referenceNumber(const QString& text) {
    // An optional minus, ASCII digits, and an optional fraction that needs at least one digit,
    // with blanks allowed around them. So "0012" and "\t3.25\n" pass, but "1.", ".5", "+3", "1e5",
    // "1,000", "--1" and the full-width digits do not.
    static const QRegularExpression number(QStringLiteral("^\\s*-?[0-9]+(\\.[0-9]+)?\\s*$"));
    if (!number.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

const QStringList& cellTexts() {
    // The cells cover valid dates, times at the daylight-saving changes, impossible calendar
    // values, texts on each side of the year floor, near-miss formats, numbers and non-numbers,
    // and a null QString at the end. All three tests walk this one list, so a new entry is checked
    // by each of them.
    static const QStringList texts{
        QStringLiteral("2024-03-01"),
        QStringLiteral("2024-03-01 00:00:00"),
        QStringLiteral("2024-03-01 13:05:09"),
        QStringLiteral(" 2024-03-01 13:05 "),
        QStringLiteral("2024-03-10 02:30:00"), // missing from the day in New York
        QStringLiteral("2024-03-10"),
        QStringLiteral("2024-11-03 01:30:00"), // there twice
        QStringLiteral("2024-02-29"),
        QStringLiteral("2023-02-29"),
        QStringLiteral("2024-13-01"),
        QStringLiteral("2024-03-01 24:00:00"),
        QStringLiteral("2024-03-01 23:59:60"),
        QStringLiteral("1899-12-31"),
        QStringLiteral("1900-01-01"),
        QStringLiteral("0999-01-01"),
        QStringLiteral("2024-3-1"),
        QStringLiteral("2024-03-01T10:00:00"),
        QStringLiteral("2024-03-01 10:00:00.5"),
        QStringLiteral("２０２４-03-01"),
        QStringLiteral("12"),
        QStringLiteral("-12.50"),
        QStringLiteral(" 7 "),
        QStringLiteral("0012"),
        QStringLiteral("-"),
        QStringLiteral("1."),
        QStringLiteral(".5"),
        QStringLiteral("--1"),
        QStringLiteral("1-2"),
        QStringLiteral("1e5"),
        QStringLiteral("+3"),
        QStringLiteral("1,000"),
        QStringLiteral("99999999999999999999"),
        QStringLiteral("１２"),
        QStringLiteral("\t3.25\n"),
        QString(),
    };
    return texts;
}

QByteArray python(const QString& script, const QStringList& args) {
    QProcess p;
    // The script goes in through -c, and args follow it as sys.argv[1] onward.
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    // The exit status is not checked, and a run still going after 60 seconds returns whatever it
    // has printed so far. Empty output then shows up as a row-count mismatch in the caller.
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

} // namespace

class TestColumnKind : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // TZ must be set and tzset called before any slot runs, so that local-time readings use a
        // zone where 2024-03-10 02:30 is skipped and 2024-11-03 01:30 happens twice.
        qputenv("TZ", "America/New_York");
        tzset();
    }

    void datesAndNumbersReadAsBefore() {
        RegularDays days;
        for (const QString& text : cellTexts()) {
            const std::optional<QDateTime> want = referenceDate(text);
            const std::optional<CellDateTime> got = parseDateCell(text, days);
            // Both readings must agree on whether each text is a date at all. The text itself is
            // the failure message.
            QVERIFY2(want.has_value() == got.has_value(), qPrintable(text));
            if (want) {
                // The parsed fields are rebuilt as a local QDateTime, so any shift the zone
                // applies to a missing or repeated time must match the one in the reference.
                const QDateTime back(QDate(got->year, got->month, got->day),
                                     QTime(got->hour, got->minute, got->second));
                QCOMPARE(back, *want);
            }
            // Every text is also checked as a number, dates included. Both readings must reject
            // "2024-03-01" because of its inner dashes.
            QCOMPARE(parseNumberCell(text), referenceNumber(text));
        }
    }

    // Every value a column can hold, in the columns the schema types (and one it does not know).
    void columnTextIsDisplayText_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        // The last two names are one the schema has no entry for and an empty column name.
        const QStringList columns{QStringLiteral("借阅日期"),     QStringLiteral("罚款金额"),
                                  QStringLiteral("已经续借"),     QStringLiteral("书籍名称"),
                                  QStringLiteral("不是库里的列"), QString()};
        // A null QVariant, a typed but null QString, a bool, an int, a qint64, a double, a date, a
        // date-time, raw bytes and a Money value. After these come every cell text as a string.
        QVariantList values{QVariant(),
                            QVariant(QMetaType(QMetaType::QString)),
                            QVariant(true),
                            QVariant(0),
                            QVariant(qint64(12)),
                            QVariant(2.5),
                            QVariant(QDate(2024, 3, 10)),
                            QVariant(QDateTime(QDate(2024, 3, 1), QTime(9, 30))),
                            QVariant(QByteArray("\x89PNG")),
                            QVariant::fromValue(Money::fromUnits(12345))};
        for (const QString& text : cellTexts()) {
            values << QVariant(text);
        }
        for (const QString& column : columns) {
            for (qsizetype i = 0; i < values.size(); ++i) {
                // The index keeps row names unique where two values print the same, as the null
                // QVariant and the null string both do.
                QTest::addRow("%s/%lld %s", qPrintable(column), qlonglong(i), qPrintable(values.at(i).toString()))
                    << column << values.at(i);
            }
        }
    }

    void columnTextIsDisplayText() {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        // A single ColumnText per row, so the second call below goes through the state left by the
        // first.
        ColumnText texts(column);
        QCOMPARE(texts.text(value), db::displayText(value, column));
        QCOMPARE(texts.text(value), db::displayText(value, column)); // and again, from the day cache
    }

    // The awkward texts in a number, a money, a date and a text column, read back by openpyxl.
    void workbookCellsReadBack() {
        // An empty cell is written as none; the texts here all have something.
        QStringList texts = cellTexts();
        // Keeping the empty text would give None cells, which neither the numeric check nor the
        // quoted-text checks below accept.
        texts.removeAll(QString());
        QList<QStringList> rows;
        for (const QString& text : texts) {
            // Each text goes into all four columns, so every kind handles the same input in one
            // row.
            rows << QStringList{text, text, text, text};
        }
        // The order is Number, Money, Date, Text, which makes them cells 0 to 3 in each line read
        // back.
        const MemoryTableSource source({{QStringLiteral("数"), ColumnKind::Number},
                                        {QStringLiteral("钱"), ColumnKind::Money},
                                        {QStringLiteral("日"), ColumnKind::Date},
                                        {QStringLiteral("文"), ColumnKind::Text}},
                                       rows);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cells.xlsx"));
        const ExportOutcome out = exportXlsx(source, QStringLiteral("cells"), path);
        QVERIFY2(out.ok, qPrintable(out.error));
        // The script skips the header row (min_row=2) and prints each row's Python reprs joined by
        // '|'. A string therefore comes back starting with a quote, and a date as
        // datetime.datetime(...).
        const QStringList read =
            QString::fromUtf8(python(QStringLiteral("import openpyxl, sys\n"
                                                    "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                                    "for r in ws.iter_rows(min_row=2, values_only=True):\n"
                                                    "    print('|'.join(repr(v) for v in r))\n"),
                                     {path}))
                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // One printed line per text, in row order, so line i belongs to texts[i].
        QCOMPARE(read.size(), texts.size());
        for (qsizetype i = 0; i < read.size(); ++i) {
            const QString& text = texts.at(i);
            const QStringList cells = read.at(i).split(QLatin1Char('|'));
            QCOMPARE(cells.size(), 4);
            // Numbers where the pattern took them, the text itself otherwise.
            if (const std::optional<double> v = referenceNumber(text)) {
                QCOMPARE(cells.at(0).toDouble(), *v);
                QCOMPARE(cells.at(1).toDouble(), *v);
            } else {
                // A text that is not a number is stored as a string in the Number column, and its
                // repr starts with a quote.
                QVERIFY2(cells.at(0).startsWith(QLatin1Char('\'')), qPrintable(cells.at(0)));
            }
            if (const std::optional<QDateTime> dt = referenceDate(text)) {
                const QString got = cells.at(2);
                // The checks compare against Python's repr rather than a parsed value. For
                // example, "2024-03-01 13:05:09" must start "datetime.datetime(2024, 3, 1".
                QVERIFY2(got.startsWith(QStringLiteral("datetime.datetime(%1, %2, %3")
                                            .arg(dt->date().year())
                                            .arg(dt->date().month())
                                            .arg(dt->date().day())),
                         qPrintable(text + QStringLiteral(" → ") + got));
                // Python's datetime repr drops trailing zero fields. Midnight ends ", 0, 0)", a
                // time with zero seconds ends with hour and minute, and 13:05:09 ends ", 13, 5,
                // 9)".
                const QString clock = dt->time() == QTime(0, 0) ? QStringLiteral(", 0, 0)")
                                      : dt->time().second() == 0
                                          ? QStringLiteral(", %1, %2)").arg(dt->time().hour()).arg(dt->time().minute())
                                          : QStringLiteral(", %1, %2, %3)")
                                                .arg(dt->time().hour())
                                                .arg(dt->time().minute())
                                                .arg(dt->time().second());
                QVERIFY2(got.endsWith(clock), qPrintable(text + QStringLiteral(" → ") + got));
            } else {
                // A text that is not a date, such as "2024-13-01", lands in the Date column as a
                // string.
                QVERIFY2(cells.at(2).startsWith(QLatin1Char('\'')),
                         qPrintable(text + QStringLiteral(" → ") + cells.at(2)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestColumnKind)
#include "tst_columnkind.moc"
