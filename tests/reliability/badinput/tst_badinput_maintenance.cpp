#include "hostile.h"
#include "lending/maintenance/backup.h"
#include "lending/maintenance/excelimport.h"
#include "lending/maintenance/maintenancefixture.h"

#include <QDir>
#include <QFile>

using namespace badinput;
using namespace lendora;
using namespace lendora::maintenance;

namespace {

const NumberWidths kWidths{7, 5, 5};

ImportOutcome importBooks(Database& db, const QString& path) {
    QString error;
    std::unique_ptr<Workbook> book = Workbook::open(path, &error);
    if (!book) {
        // An unreadable workbook is refused before any row, as the window does.
        ImportOutcome out;
        out.notices.push_back(templateFailureNotice());
        return out;
    }
    test::ScriptedImportPrompts prompts;
    return importSheet(db, *book, book->sheetNames().value(0), ImportTarget::Books, kWidths, prompts);
}

} // namespace

// Hostile workbooks for the Excel import and sources for the restore that are not a library.
class tst_BadInputMaintenance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_db.reset(); }
    void init() { QVERIFY(emptyTables(db(), {u8("书籍资料"), u8("读者资料")})); }

    void hostileHeaders_data();
    void hostileHeaders();
    void hostileTextCells_data();
    void hostileTextCells();
    void badNumbersAndDates_data();
    void badNumbersAndDates();
    void restoreFromWhatIsNotALibrary_data();
    void restoreFromWhatIsNotALibrary();

private:
    Database& db() { return m_db->db(); }
    // A book sheet of the template's columns plus `extra` header cells, with a good first row and
    // `second` as the second row (empty: none).
    QString sheet(const QStringList& extra, const QHash<QString, QString>& second, const QStringList& extraCells = {}) {
        QStringList header = test::templateHeader(ImportTarget::Books);
        QStringList first = test::templateRow(header, {{u8("书籍编号"), u8("1")}, {u8("书籍名称"), u8("红楼梦")}});
        header << extra;
        first << extraCells;
        QList<QStringList> rows{header, first};
        if (!second.isEmpty()) {
            rows << test::templateRow(header, second);
        }
        return test::writeSheet(m_dir, u8("books.xlsx"), rows);
    }

    std::unique_ptr<test::TestDatabase> m_db;
    QTemporaryDir m_dir;
};

void tst_BadInputMaintenance::initTestCase() {
    m_db = std::make_unique<test::TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_BadInputMaintenance::hostileHeaders_data() {
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("cells");
    // clang-format off
    QTest::newRow("injection as a column name") << QStringList{u8("'; DROP TABLE 书籍资料; --"), u8("书籍名称) VALUES ('x'); --")} << QStringList{u8("a"), u8("b")};
    QTest::newRow("empty header")               << QStringList{QString(), QString()}                     << QStringList{u8("a"), u8("b")};
    QTest::newRow("template column twice")      << QStringList{u8("书籍名称"), u8("价格")}                << QStringList{u8("西游记"), u8("二十")};
    QTest::newRow("quotes and wildcards")       << QStringList{u8("作者\"信息"), u8("%"), u8("_")}        << QStringList{u8("a"), u8("b"), u8("c")};
    // clang-format on
}

// Column names are only looked up, never written into a statement: extra, empty and repeated
// headers leave the import as the template's first columns say.
void tst_BadInputMaintenance::hostileHeaders() {
    QFETCH(QStringList, extra);
    QFETCH(QStringList, cells);
    const QString path = sheet(extra, {}, cells);
    QVERIFY(!path.isEmpty());
    const QStringList readers = snapshot(db(), {u8("读者资料"), u8("sysuser")});
    const ImportOutcome out = importBooks(db(), path);
    QVERIFY2(out.notices.empty(), qPrintable(out.notices.empty() ? QString() : out.notices.front().text));
    QCOMPARE(out.result, ImportOutcome::Result::Committed);
    QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 书籍资料")).toInt(), 1);
    QCOMPARE(scalar(db(), u8("SELECT 书籍名称 FROM 书籍资料 WHERE 书籍编号 = ?"), {u8("0000001")}).toString(),
             u8("红楼梦"));
    QCOMPARE(snapshot(db(), {u8("读者资料"), u8("sysuser")}), readers);
}

void tst_BadInputMaintenance::hostileTextCells_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
}

// A hostile cell as a title and as a book number: stored exactly as read, or the import stops at
// its row with the row's message and nothing of the workbook remains.
void tst_BadInputMaintenance::hostileTextCells() {
    QFETCH(QString, text);
    if (text.contains(QChar(0))) {
        QSKIP("a workbook cannot hold a NUL (the writer ends the text there)");
    }
    for (const char* column : {"书籍名称", "书籍编号"}) {
        QVERIFY(emptyTables(db(), {u8("书籍资料")}));
        QHash<QString, QString> second{{u8("书籍编号"), u8("2")}, {u8("书籍名称"), u8("西游记")}};
        second.insert(u8(column), text);
        const QString path = sheet({}, second);
        QVERIFY(!path.isEmpty());
        const ImportOutcome out = importBooks(db(), path);
        if (out.result != ImportOutcome::Result::Committed) {
            QCOMPARE(out.result, ImportOutcome::Result::Failed);
            QVERIFY(!out.notices.empty());
            QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 书籍资料")).toInt(), 0);
            continue;
        }
        const bool key = qstrcmp(column, "书籍编号") == 0;
        if (key && text.trimmed().isEmpty()) {
            continue; // a row without a number is skipped
        }
        QCOMPARE(out.imported, 2);
        const QString number = key ? padNumber(text, kWidths.books) : u8("0000002");
        // Spreadsheet programs write a control character other than tab and line feed as
        // "_x000D_"; the workbook reader turns it back into the character.
        QCOMPARE(
            scalar(db(), u8("SELECT ") + u8(column) + u8(" FROM 书籍资料 WHERE 书籍编号 = ?"), {number}).toString(),
            key ? number : text);
    }
}

void tst_BadInputMaintenance::badNumbersAndDates_data() {
    QTest::addColumn<QString>("cell");
    addBadNumberRows();
    // clang-format off
    QTest::newRow("no such day")      << QString::fromUtf8("2026-02-30");
    QTest::newRow("year 10000")       << QString::fromUtf8("10000-01-01");
    // clang-format on
}

// A count or a price that is not a number, or a day that is no day, stops the import at its row
// with the row's message; the good row before it is not kept either.
void tst_BadInputMaintenance::badNumbersAndDates() {
    QFETCH(QString, cell);
    const QString dataTag = QString::fromUtf8(QTest::currentDataTag());
    if (cell.trimmed().isEmpty()) {
        QSKIP("a blank count or price is stored as the column's default");
    }
    // A workbook's numbers are doubles: "1e9" is a whole number for a count and a price.
    const QStringList refusedEverywhere{u8("NaN"), u8("2026-02-30"), u8("10000-01-01")};
    for (const char* target : {"价格", "馆藏总量", "入库时间"}) {
        QVERIFY(emptyTables(db(), {u8("书籍资料")}));
        const QString path = sheet({}, {{u8("书籍编号"), u8("2")}, {u8("书籍名称"), u8("西游记")}, {u8(target), cell}});
        const ImportOutcome out = importBooks(db(), path);
        if (out.result == ImportOutcome::Result::Committed) {
            // Only a number the column takes as it stands may pass.
            QVERIFY2(!refusedEverywhere.contains(cell), qPrintable(dataTag + u8(" in ") + u8(target)));
            continue;
        }
        QCOMPARE(out.result, ImportOutcome::Result::Failed);
        QCOMPARE(out.notices.size(), std::size_t(1));
        QVERIFY2(out.notices.front().text.startsWith(u8("在读取第3行时")), qPrintable(out.notices.front().text));
        QCOMPARE(scalar(db(), u8("SELECT COUNT(*) FROM 书籍资料")).toInt(), 0);
    }
}

void tst_BadInputMaintenance::restoreFromWhatIsNotALibrary_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text file") << u8("text");
    QTest::newRow("empty file") << u8("empty");
    QTest::newRow("database of another program") << u8("other");
    QTest::newRow("truncated copy of a library") << u8("truncated");
    QTest::newRow("a folder") << u8("folder");
    QTest::newRow("no such file") << u8("missing");
}

// Each is refused with a message before the database file is touched: its rows stay, and no safety
// copy is left beside it.
void tst_BadInputMaintenance::restoreFromWhatIsNotALibrary() {
    QFETCH(QString, kind);
    if (db().engine() != db::Engine::Sqlite) {
        QSKIP("the server keeps its own backups; only the embedded file is restored");
    }
    QVERIFY(insert(db(), "读者资料", {{u8("读者编号"), u8("R1")}, {u8("读者姓名"), u8("留下")}}));
    const QString live = m_db->config().filePath;
    QTemporaryDir dir;
    QString source = dir.filePath(u8("LendoraBackUp20260302.dat"));
    if (kind == u8("text") || kind == u8("empty")) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kind == u8("text") ? QByteArray("' OR '1'='1; DROP TABLE 读者资料;\n") : QByteArray());
    } else if (kind == u8("other")) {
        db::ConnectionConfig config;
        config.filePath = source;
        config.createIfMissing = true;
        auto other = db::Database::open(config);
        QVERIFY(other);
        QVERIFY(other.value()->exec(u8("CREATE TABLE 读者资料 (x INTEGER)")).ok());
    } else if (kind == u8("truncated")) {
        const FileResult copied = backupFile(live, source);
        QVERIFY2(copied.ok(), qPrintable(copied.error));
        QFile f(source);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.size() > 8192);
        QVERIFY(f.resize(f.size() / 2));
    } else if (kind == u8("folder")) {
        source = dir.path();
    } else {
        source = dir.filePath(u8("nothing.dat"));
    }
    const QStringList before = snapshot(db(), {u8("读者资料")});
    const RestoreResult out = restoreDatabase(live, source, QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    QVERIFY(!out.restored);
    QVERIFY2(out.notice.text.startsWith(u8("如有问题，请与程序供应商联系。")), qPrintable(out.notice.text));
    QVERIFY(out.safetyCopy.isEmpty());
    QCOMPARE(QDir(QFileInfo(live).path()).entryList({u8("*before-restore*")}), QStringList());
    QCOMPARE(snapshot(db(), {u8("读者资料")}), before);
}

QTEST_GUILESS_MAIN(tst_BadInputMaintenance)
#include "tst_badinput_maintenance.moc"
