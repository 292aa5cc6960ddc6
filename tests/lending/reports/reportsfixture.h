#pragma once

#include "db/bootstrap.h"
#include "db/schema.h"
#include "lending/reports/listhost.h"
#include "support/testdatabase.h"

#include <QDate>
#include <QProcess>
#include <QTest>

// Small libraries built inside each test, and a host that records what the list window asks of
// the main window.
namespace reportstest {

using lendora::Money;
using lendora::db::Database;

inline QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// A statement of `columns` columns with Chinese titles and texts, `rows` rows: wider than any page.
inline QString wideStatement(int columns) {
    QStringList parts;
    for (int c = 1; c <= columns; ++c) {
        parts << QStringLiteral("'第%1列的内容是一些文字' || i AS 字段%1").arg(c);
    }
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) SELECT ") +
           parts.join(QStringLiteral(", ")) + QStringLiteral(" FROM n");
}

// A statement of `n` rows numbered 1..n in column 编号值, on both engines without any table.
inline QString numbersStatement() {
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                          "SELECT i AS 编号值, i * 2 AS 双倍 FROM n");
}

inline bool addBook(Database& db, const QString& number, const QString& name, const QVariant& price, int total,
                    const QDate& added = QDate(2026, 3, 2)) {
    QVariantHash row{{u8("书籍编号"), number}, {u8("书籍名称"), name},  {u8("价格"), price},
                     {u8("馆藏总量"), total},  {u8("馆内剩余"), total}, {u8("在馆状态"), u8("在馆")},
                     {u8("入库时间"), added},  {u8("是否注销"), false}};
    const lendora::db::DbStatus s = lendora::db::insertRow(db, *lendora::db::findTable(u8("书籍资料")), row);
    if (!s) {
        qWarning() << "insert failed:" << s.error.description;
    }
    return s.ok();
}

inline QVariant money(const char* amount) {
    return QVariant::fromValue(*Money::parse(QString::fromLatin1(amount)));
}

// Five books with Chinese names, money, counts; the list statement reads one price as null.
inline bool addFiveBooks(Database& db) {
    return addBook(db, QStringLiteral("00012"), u8("红楼梦"), money("25.80"), 2) &&
           addBook(db, QStringLiteral("00013"), u8("西游记"), money("12.50"), 1) &&
           addBook(db, QStringLiteral("00014"), u8("水浒传"), money("0"), 3) &&
           addBook(db, QStringLiteral("00015"), u8("三国演义"), money("40.05"), 1) &&
           addBook(db, QStringLiteral("00016"), u8("儒林外史"), money("8.00"), 4, QDate(2025, 12, 31));
}

inline QString booksStatement() {
    return QStringLiteral("SELECT 书籍编号, 书籍名称, CASE WHEN 书籍编号 = '00014' THEN NULL ELSE 价格 END AS 价格, "
                          "馆藏总量, 入库时间 FROM 书籍资料 ORDER BY 书籍编号");
}

// The text of a PDF. Fonts that share glyphs with the Kangxi radicals make pdftotext report those
// ("⼀" for 一, "⻚" for 页); they are read back as the characters that were printed.
inline QString pdfText(const QString& path, bool layout = false) {
    QProcess p;
    QStringList args;
    if (layout) {
        args << QStringLiteral("-layout");
    }
    args << path << QStringLiteral("-");
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(60000);
    QString text = QString::fromUtf8(p.readAllStandardOutput()).normalized(QString::NormalizationForm_KC);
    text.replace(QChar(0x2EDA), QChar(0x9875));
    return text;
}

class RecordingHost : public lendora::reports::ListHost {
public:
    void addSubWindow(QWidget* window) override { windows << window; }
    void setActiveList(QAbstractItemView* list, const QString& title) override {
        activeList = list;
        activeTitle = title;
    }
    void setStatusText(const QString& text) override { statusTexts << text; }
    // A click on the cancel button once `cancelAt` rows are done.
    void setProgress(qint64 done, qint64 total) override {
        progressShown = total >= 0;
        if (total >= 0 && done > 0) {
            progress << done;
        }
        if (cancelAt >= 0 && done >= cancelAt && cancel) {
            cancel();
        }
    }
    void setCancelHandler(std::function<void()> handler) override {
        cancel = std::move(handler);
        cancelOffered = cancelOffered || static_cast<bool>(cancel);
    }
    QString operatorName() const override { return u8("张老师"); }

    QList<QWidget*> windows;
    QAbstractItemView* activeList = nullptr;
    QString activeTitle;
    QStringList statusTexts;
    bool progressShown = false;
    QList<qint64> progress;
    std::function<void()> cancel;
    bool cancelOffered = false;
    qint64 cancelAt = -1;
};

} // namespace reportstest
