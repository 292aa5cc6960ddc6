/*
 * Tests MARC export from the catalogue, using yaz-marcdump as an independent reader of every file
 * written. stock() fills the catalogue with three kinds of records: two copies of one title typed
 * at the desk, a bare title, and a supplier record imported with its 905. Export is run in ISO
 * 2709 (UTF-8 and GBK) and MARCXML. Tests check the record and field content, the XML element
 * order, a librarian's SQL selection that must be read-only, the command-line front end with its
 * exit codes, and a 100000-row catalogue.
 */
#include "cataloguing/desk/deskfixture.h"
#include "cataloguing/desk/marcexport.h"
#include "cataloguing/desk/marcimport.h"
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/marctestutil.h"

#include "programs/lendoractl/command.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <unistd.h>

using catalix::desk::MarcExportFormat;
using catalix::desk::MarcExportOptions;
using catalix::desk::MarcExportOutcome;
using catalix::desk::MarcExportService;
using catalix::desk::MarcImportService;

namespace {

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Returns an empty array when the file cannot be opened, which then reads back as zero records.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The line dump yaz-marcdump makes of a file, as UTF-8 text.
QString yazLines(const QByteArray& file, const QStringList& args) {
    return QString::fromUtf8(marctest::yazDump(file, args));
}

// Counts the records marctest::normalisedRecords finds in a yaz dump.
int recordCount(const QString& lines) {
    return static_cast<int>(marctest::normalisedRecords(lines).size());
}

// A supplier record with two copies in its 905, imported before the export.
const char* const Supplied = "00000nam0 2200000   450 \n"
                             "001 s2\n"
                             "010    $a 978-7-02-000220-7 $d CNY28.50\n"
                             "200 1  $a 鲁迅传 $f 李四著\n"
                             "320    $a 书后有参考文献\n"
                             "690    $a K825.6 $v 5\n"
                             "905    $a XH $b B0000901 $b B0000902 $d K825.6 $e 12\n\n";

// Writes the text into a new pipe and returns the read end, with the write end closed so the
// reader sees end of file after the text. Returns -1 if the pipe cannot be made or the write is
// short. The caller closes the returned descriptor after the command has run.
int passwordPipe(const QByteArray& text) {
    int fds[2];
    if (::pipe(fds) != 0 || ::write(fds[1], text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        return -1;
    }
    ::close(fds[1]);
    return fds[0];
}

} // namespace

// DeskFixture supplies db(), m_dm, m_clock and m_db.
class TestMarcExport : public QObject, DeskFixture {
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // -1 signals a query that produced no value.
    qint64 count(const QString& sql) {
        const auto v = db().scalar(sql);
        return v ? v.value().toLongLong() : -1;
    }
    // Two copies of a title typed at the desk, one other title, and the supplier's record imported.
    void stock() {
        QVERIFY(db().exec(u8("DELETE FROM 书籍资料")).ok());
        QVERIFY(db().exec(u8("DELETE FROM lendora_marc_records")).ok());
        // The two rows differ only in 书籍编号, so the export merges them into one record with two 905
        // fields.
        for (const QString& number : {u8("00000101"), u8("00000102")}) {
            QVERIFY(
                db().exec(u8("INSERT INTO 书籍资料 (书籍编号, 书籍名称, 标准ISBN, 作者信息, 价格, 出版社名, 出版地点, "
                             "出版日期, 书籍页数, 书籍开本, 中图分类, 种次号, 索取号, 主题词) VALUES (?, ?, ?, ?, "
                             "45, ?, ?, '2020', '300页', '21cm', 'I207.411', '1', 'I207.411/1', ?)"),
                          {number, u8("诗情话意"), u8("9787532788552"), u8("张三著"), u8("上海译文出版社"), u8("上海"),
                           u8("诗歌研究")})
                    .ok());
        }
        // A title with no ISBN and class Z1; the Z1 query in commandLine_data selects it alone.
        QVERIFY(db().exec(u8("INSERT INTO 书籍资料 (书籍编号, 书籍名称, 中图分类, 索取号) VALUES ('00000103', "
                             "'无号之书', 'Z1', 'Z1/1')"))
                    .ok());
        MarcImportService importer(*m_dm, m_clock);
        // The supplier's 905 lists two barcodes, so two items go in. The catalogue then holds 5
        // rows, which export as 3 records: the merged title, the bare title and the kept supplier
        // record.
        const auto summary = importer.importFile(importer.readBytes(marctest::yazWrite(u8(Supplied)), u8("s.mrc")), {});
        QCOMPARE(summary.items, 2);
    }

private slots:
    void initTestCase() {
        createDatabase();
        LENDORA_VERIFY_DB(*m_db);
        openDesk();
        // This fails rather than skips because every check below depends on reading the export
        // back with yaz.
        if (marctest::yazMarcdump().isEmpty()) {
            QFAIL("yaz-marcdump is not installed (Debian package yaz): the export is read back with it");
        }
    }
    void cleanupTestCase() { closeDesk(); }

    // yaz reads every form back record for record: the kept record with its own fields and the
    // holdings as they are now, records built from rows, copies of a title as one record.
    void yazReadsBack_data() {
        // The format travels as an int and is cast back to MarcExportFormat in the test.
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("gbk");
        QTest::newRow("iso2709 utf-8") << int(MarcExportFormat::Iso2709) << false;
        QTest::newRow("iso2709 gbk") << int(MarcExportFormat::Iso2709) << true;
        QTest::newRow("marcxml") << int(MarcExportFormat::MarcXml) << false;
    }
    void yazReadsBack() {
        QFETCH(int, format);
        QFETCH(bool, gbk);
        stock();
        MarcExportOptions options;
        options.format = MarcExportFormat(format);
        // TcAnsi is the encoding that produces GBK bytes, as the check on the raw file below
        // confirms.
        options.encoding = gbk ? catalix::marc::TcAnsi : catalix::marc::TcUtf8;
        const QString path = m_dir.filePath(QStringLiteral("out-%1-%2").arg(format).arg(gbk));
        const MarcExportOutcome outcome = MarcExportService(db()).exportTo(path, options);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        // 3 records carry 5 items: 2 typed copies, the bare title and the supplier record's 2
        // barcodes.
        QCOMPARE(outcome.records, 3);
        QCOMPARE(outcome.items, 5);
        const QByteArray file = readAll(path);
        QStringList args;
        // MARCXML needs yaz's marcxml input mode; GBK ISO 2709 is converted to UTF-8 so the same
        // expected lines apply to every row.
        if (format == int(MarcExportFormat::MarcXml)) {
            args << u8("-i") << u8("marcxml");
        } else if (gbk) {
            args << u8("-f") << u8("GBK") << u8("-t") << u8("UTF-8");
        }
        const QString lines = yazLines(file, args);
        QCOMPARE(recordCount(lines), 3);
        // Built from the rows: one record for both copies.
        QVERIFY2(lines.contains(u8("010    $a 9787532788552 $d CNY45.00")), qPrintable(lines));
        QVERIFY(lines.contains(u8("200 1  $a 诗情话意 $f 张三著")));
        QVERIFY(lines.contains(u8("210    $a 上海 $c 上海译文出版社 $d 2020")));
        QVERIFY(lines.contains(u8("215    $a 300页 $d 21cm")));
        QVERIFY(lines.contains(u8("690    $a I207.411")));
        // Each copy gets its own 905: $b item number, $d class, $e 种次号 and $s 索取号 taken from its
        // row.
        QVERIFY(lines.contains(u8("905    $b 00000101 $d I207.411 $e 1 $s I207.411/1")));
        QVERIFY(lines.contains(u8("905    $b 00000102 $d I207.411 $e 1 $s I207.411/1")));
        // The kept record: its own 320 and 001, its 905 as the catalogue has the items now.
        QVERIFY(lines.contains(u8("001 s2")));
        QVERIFY(lines.contains(u8("320    $a 书后有参考文献")));
        // The kept record's 905 is rebuilt from the current rows. $s appears as class/sequence,
        // and the supplier's $a XH is not carried over.
        QVERIFY(lines.contains(u8("905    $b B0000901 $d K825.6 $e 12 $s K825.6/12")));
        QVERIFY(!lines.contains(u8("$a XH")));
        if (gbk) {
            // The raw file must lack the UTF-8 bytes of the title yet hold its GBK bytes, which
            // proves conversion happened when writing.
            QVERIFY(!file.contains(QByteArray("诗情话意")));
            QVERIFY(file.contains(catalix::marc::toGbk(u8("诗情话意"))));
        }
    }

    // MARCXML of the MARC 21 slim shape: a collection in its namespace, each record a leader of 24
    // characters first, then control fields, then data fields of subfields.
    void marcXmlShape() {
        stock();
        MarcExportOptions options;
        options.format = MarcExportFormat::MarcXml;
        const QString path = m_dir.filePath(QStringLiteral("shape.xml"));
        QVERIFY(MarcExportService(db()).exportTo(path, options).ok);
        QXmlStreamReader xml(readAll(path));
        // The first start element must be the collection; each later call on the same reader then
        // descends one level.
        QVERIFY(xml.readNextStartElement());
        QCOMPARE(xml.name(), u8("collection"));
        QCOMPARE(xml.namespaceUri(), u8("http://www.loc.gov/MARC21/slim"));
        int records = 0;
        while (xml.readNextStartElement()) {
            QCOMPARE(xml.name(), u8("record"));
            ++records;
            QVERIFY(xml.readNextStartElement());
            QCOMPARE(xml.name(), u8("leader"));
            // The leader's text is exactly 24 characters.
            QCOMPARE(xml.readElementText().size(), 24);
            bool dataSeen = false;
            while (xml.readNextStartElement()) {
                if (xml.name() == u8("controlfield")) {
                    // dataSeen turns true at the first datafield, so any controlfield after it
                    // fails the test.
                    QVERIFY(!dataSeen);
                    QCOMPARE(xml.attributes().value(u8("tag")).size(), 3);
                    xml.skipCurrentElement();
                    continue;
                }
                QCOMPARE(xml.name(), u8("datafield"));
                dataSeen = true;
                QVERIFY(xml.attributes().hasAttribute(u8("ind1")) && xml.attributes().hasAttribute(u8("ind2")));
                while (xml.readNextStartElement()) {
                    QCOMPARE(xml.name(), u8("subfield"));
                    QCOMPARE(xml.attributes().value(u8("code")).size(), 1);
                    xml.skipCurrentElement();
                }
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(records, 3);
    }

    // The librarian's selection: a select picks the books; anything that would change the catalogue
    // is refused and changes nothing, and no file is left behind.
    void query_data() {
        QTest::addColumn<QString>("query");
        // -1 marks a query the export must refuse; otherwise the number is the expected record
        // count.
        QTest::addColumn<int>("records"); // -1: refused
        QTest::newRow("select by class") << u8("select 书籍编号 from 书籍资料 where 中图分类 = 'K825.6'") << 1;
        QTest::newRow("trailing semicolon") << u8("SELECT 书籍编号 FROM 书籍资料 WHERE 书籍编号 = '00000103';") << 1;
        QTest::newRow("nothing selected") << u8("select 书籍编号 from 书籍资料 where 1 = 0") << 0;
        QTest::newRow("delete") << u8("delete from 书籍资料") << -1;
        // Covers a trailing second statement, a write hidden in a WITH clause and text that does
        // not parse; each must be refused.
        QTest::newRow("second statement") << u8("select 书籍编号 from 书籍资料; delete from 书籍资料") << -1;
        QTest::newRow("writing inside a with")
            << u8("with gone as (delete from 书籍资料 returning 书籍编号) select 书籍编号 from gone") << -1;
        QTest::newRow("not a statement") << u8("select from where") << -1;
    }
    void query() {
        QFETCH(QString, query);
        QFETCH(int, records);
        stock();
        MarcExportOptions options;
        options.query = query;
        const QString path = m_dir.filePath(QStringLiteral("query.mrc"));
        // Removing any earlier file lets the existence check below reflect only this run.
        QFile::remove(path);
        const MarcExportOutcome outcome = MarcExportService(db()).exportTo(path, options);
        // All 5 stocked rows remain whatever the query was, so no refused statement ran.
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料")), 5);
        if (records < 0) {
            QVERIFY(!outcome.ok);
            QVERIFY(!outcome.error.isEmpty());
            // A refused selection leaves no output file behind.
            QVERIFY(!QFile::exists(path));
            return;
        }
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(outcome.records, records);
        QCOMPARE(recordCount(yazLines(readAll(path), {})), records);
        // The connection writes again after the read-only selection.
        QVERIFY(db().exec(u8("UPDATE 书籍资料 SET 备注 = 'x' WHERE 书籍编号 = '00000103'")).ok());
    }

    // The command: the file and its count, bad options refused before anything is written.
    void commandLine_data() {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("records");
        // Rows are options, expected exit code and expected record count; -1 records means the run
        // must fail without a file. Codes seen here: 0 success, 1 refused combination or writing
        // query, 2 unknown option value.
        QTest::newRow("default") << QStringList() << 0 << 3;
        QTest::newRow("gbk with a query") << QStringList{u8("--encoding"), u8("gbk"), u8("--query"),
                                                         u8("select 书籍编号 from 书籍资料 where 中图分类 = 'Z1'")}
                                          << 0 << 1;
        QTest::newRow("marcxml") << QStringList{u8("--format"), u8("marcxml")} << 0 << 3;
        QTest::newRow("marcxml in gbk") << QStringList{u8("--format"), u8("marcxml"), u8("--encoding"), u8("gbk")} << 1
                                        << -1;
        QTest::newRow("unknown format") << QStringList{u8("--format"), u8("csv")} << 2 << -1;
        QTest::newRow("writing query") << QStringList{u8("--query"), u8("delete from 书籍资料")} << 1 << -1;
    }
    void commandLine() {
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(int, records);
        // Only the SQLite database is a file the command can open through --db.
        if (lendora::test::engineUnderTest() != lendora::db::Engine::Sqlite) {
            QSKIP("the command is run on the embedded file; the export itself is tested on both engines above");
        }
        stock();
        const QString path = m_dir.filePath(QStringLiteral("ctl.out"));
        QFile::remove(path);
        // The operator's password is fed through a pipe descriptor passed with --password-fd.
        const int fd = passwordPipe("001\n");
        QStringList args{u8("marc"),          u8("export"),
                         u8("--out"),         path,
                         u8("--db"),          m_db->config().filePath,
                         u8("--operator"),    u8("001"),
                         u8("--password-fd"), QString::number(fd)};
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        lendora::ctl::Io io{o, e};
        // Per-row options follow the fixed arguments.
        const int result = lendora::ctl::run(args + options, io);
        ::close(fd);
        o.flush();
        e.flush();
        QCOMPARE(result, code);
        if (records < 0) {
            QVERIFY(!QFile::exists(path));
            QVERIFY(!err.isEmpty());
            return;
        }
        // Standard output reports the number of records written.
        QVERIFY2(out.contains(QStringLiteral("导出 %1 条记录").arg(records)), qPrintable(out + err));
        QStringList yazArgs;
        // Only the MARCXML rows need yaz's XML input mode to count records.
        if (options.contains(u8("marcxml"))) {
            yazArgs << u8("-i") << u8("marcxml");
        }
        QCOMPARE(recordCount(yazLines(readAll(path), yazArgs)), records);
    }

    // A large catalogue: yaz counts as many records as the export wrote.
    void largeCatalogue() {
        // The test runs only on SQLite.
        if (lendora::test::engineUnderTest() != lendora::db::Engine::Sqlite) {
            QSKIP("the record count does not depend on the engine; the export's statements run on both above");
        }
        QVERIFY(db().exec(u8("DELETE FROM 书籍资料")).ok());
        QVERIFY(db().exec(u8("DELETE FROM lendora_marc_records")).ok());
        const int books = 100000;
        // Both statements generate n from 1 to the bound value and pad it to eight digits. For
        // example, 42 becomes 00000042, with title 书42 and call number I247/42.
        const QString generate =
            lendora::test::engineUnderTest() == lendora::db::Engine::Postgres
                ? u8("INSERT INTO 书籍资料 (书籍编号, 书籍名称, 标准ISBN, 中图分类, 索取号) SELECT LPAD(n::text, 8, "
                     "'0'), '书' || n, '', 'I247', 'I247/' || n FROM generate_series(1, ?) AS n")
                : u8("WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < ?) INSERT INTO "
                     "书籍资料 (书籍编号, 书籍名称, 标准ISBN, 中图分类, 索取号) SELECT printf('%08d', n), '书' || n, "
                     "'', 'I247', 'I247/' || n FROM s");
        QVERIFY(db().exec(generate, {books}).ok());
        const QString path = m_dir.filePath(QStringLiteral("large.mrc"));
        // Default options export every row, and the test expects exactly one record per generated
        // row.
        const MarcExportOutcome outcome = MarcExportService(db()).exportTo(path, {});
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        QCOMPARE(outcome.records, books);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(recordCount(yazLines(file.readAll(), {})), books);
    }
};

QTEST_GUILESS_MAIN(TestMarcExport)
#include "tst_marc_export.moc"
