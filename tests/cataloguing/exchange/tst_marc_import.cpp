/*
 * Tests MARC import from supplier files generated by yaz-marcdump, so the input bytes come from a
 * writer independent of the codec under test. MarcImportService::readBytes first turns a file into
 * preview rows with a state: new, duplicate or unreadable. importFile then writes the taken rows
 * into the catalogue, allots item numbers from the counter in system, and keeps each record's
 * bytes per item. Tests cover GBK and UTF-8 CNMARC, a MARC 21 record, holdings refused per record,
 * cancel, dry run and write failure that must leave everything unchanged, and the command line.
 */
#include "cataloguing/desk/deskfixture.h"
#include "cataloguing/desk/marcimport.h"
#include "cataloguing/marc/marctestutil.h"
#include "programs/lendoractl/command.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using catalix::desk::MarcImportFile;
using catalix::desk::MarcImportOptions;
using catalix::desk::MarcImportRow;
using catalix::desk::MarcImportService;
using catalix::desk::MarcImportSummary;
using lendora::db::Query;

namespace {

// Records as a supplier sends them, in yaz's line form. Each file below is made of these by
// yaz-marcdump, so the bytes come from a writer other than ours.
const char* const PoemsNo905 = "00000nam0 2200000   450 \n"
                               "001 s1\n"
                               "010    $a 978-7-5327-8855-2 $d CNY45.00\n"
                               "200 1  $a 诗情话意 $f 张三著\n"
                               "210    $a 上海 $c 上海译文出版社 $d 2020\n"
                               "215    $a 300页 $d 21cm\n"
                               "606 0  $a 诗歌研究\n"
                               "690    $a I207.411 $v 5\n\n";
// Its 905 lists two barcodes with class and 种次号, so the import takes its items and call number
// K825.6/12 from there.
const char* const BiographyWith905 = "00000nam0 2200000   450 \n"
                                     "001 s2\n"
                                     "010    $a 978-7-02-000220-7 $d CNY28.50\n"
                                     "200 1  $a 鲁迅传 $f 李四著\n"
                                     "210    $a 北京 $c 人民文学出版社 $d 2019\n"
                                     "690    $a K825.6 $v 5\n"
                                     "905    $a XH $b B0000901 $b B0000902 $d K825.6 $e 12\n\n";
// The ISBN-10 of the first record's title, so it previews as a duplicate of that record.
const char* const PoemsAgain = "00000nam0 2200000   450 \n"
                               "001 s3\n"
                               "010    $a 7-5327-8855-5 $d CNY45.00\n"
                               "200 1  $a 诗情话意（重印）\n"
                               "690    $a I207.411\n\n";
// The leader's 'nas' makes this a periodical, imported into 期刊资料.
const char* const Periodical = "00000nas0 2200000   450 \n"
                               "001 s4\n"
                               "011    $a 1000-0135 $d CNY12.00\n"
                               "200 1  $a 读者文摘\n"
                               "210    $a 兰州 $c 读者出版社\n"
                               "690    $a Z89\n\n";
// MARC 21: 245 ends in " /", 260 $b in a comma, 020 has a qualifier, and the class number comes
// from 093.
const char* const UsBook = "00000cam a2200000 a 4500\n"
                           "001 u1\n"
                           "020    $a 9780262033848 (hardcover) $c $89.00\n"
                           "093    $a TP301.6\n"
                           "245 10 $a Introduction to algorithms / $c Thomas H. Cormen ... [et al.].\n"
                           "260    $a Cambridge, Mass. : $b MIT Press, $c 2009.\n"
                           "300    $a 1292 p. ; $c 24 cm.\n\n";

// Concatenates records in line form and has yaz write them as ISO 2709 in the given charset.
QByteArray yaz(const QStringList& records, const QString& charset) {
    QString lines;
    for (const QString& r : records) {
        lines += r;
    }
    return marctest::yazWrite(lines, charset);
}

QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// The records of an ISO 2709 file, cut at their terminators.
QList<QByteArray> records(const QByteArray& file) {
    QList<QByteArray> out;
    qsizetype start = 0;
    while (start < file.size()) {
        const qsizetype end = file.indexOf('\x1d', start);
        // Bytes after the last terminator are dropped.
        if (end < 0) {
            break;
        }
        out << file.mid(start, end - start + 1);
        start = end + 1;
    }
    return out;
}

// Exit code and captured stdout and stderr of one command run.
struct Run {
    int code = 0;
    QString out;
    QString err;
};

// Returns the read end of a pipe already holding the text, with the write end closed; -1 on
// failure. The caller closes it.
int passwordPipe(const QByteArray& text) {
    int fds[2];
    if (::pipe(fds) != 0 || ::write(fds[1], text.constData(), static_cast<size_t>(text.size())) != text.size()) {
        return -1;
    }
    ::close(fds[1]);
    return fds[0];
}

} // namespace

class TestMarcImport : public QObject, DeskFixture {
    Q_OBJECT

private:
    // Returns -1 when the scalar has no value.
    qint64 count(const QString& sql, const QVariantList& params = {}) {
        const auto v = db().scalar(sql, params);
        return v ? v.value().toLongLong() : -1;
    }
    // Resetting both counters to 1 makes the first allotted book number 00000001.
    void clearCatalogue() {
        QVERIFY(db().exec(u8("DELETE FROM 书籍资料")).ok());
        QVERIFY(db().exec(u8("DELETE FROM 期刊资料")).ok());
        QVERIFY(db().exec(u8("DELETE FROM lendora_marc_records")).ok());
        QVERIFY(db().exec(u8("UPDATE system SET 当前书籍编号 = 1, 当前期刊编号 = 1")).ok());
    }
    // A supplier file: the five records with an unreadable one in the middle.
    QByteArray supplierFile(const QString& charset) {
        // Four records: poems, biography, reprint, periodical.
        const QByteArray made = yaz({u8(PoemsNo905), u8(BiographyWith905), u8(PoemsAgain), u8(Periodical)}, charset);
        const QList<QByteArray> parts = records(made);
        // Anything other than four records gives an empty file, and the row-count checks then
        // fail.
        if (parts.size() != 4) {
            return {};
        }
        // A record cut short in transit: its leader still states the full length.
        QByteArray cut = parts.at(0);
        // Removing 15 bytes from the middle keeps the leader's stated length. Order: poems,
        // biography, cut copy, reprint, periodical; the cut record is row 2, reported as 第 3 条.
        cut.remove(cut.size() / 2, 15);
        return parts.at(0) + parts.at(1) + cut + parts.at(2) + parts.at(3);
    }

private slots:
    void initTestCase() {
        createDatabase();
        LENDORA_VERIFY_DB(*m_db);
        openDesk();
        if (marctest::yazMarcdump().isEmpty()) {
            QFAIL("yaz-marcdump is not installed (Debian package yaz): the fixtures are made with it");
        }
    }
    void init() { clearCatalogue(); }
    void cleanupTestCase() { closeDesk(); }

    // A supplier file in either encoding: the preview's states, then the import's rows, numbers,
    // call numbers and kept records.
    void importsSupplierFile_data() {
        QTest::addColumn<QString>("charset");
        QTest::newRow("cnmarc-gbk") << u8("GBK");
        QTest::newRow("cnmarc-utf8") << u8("UTF-8");
    }
    void importsSupplierFile() {
        QFETCH(QString, charset);
        MarcImportService service(*m_dm, m_clock);
        const MarcImportFile file = service.readBytes(supplierFile(charset), u8("supplier.mrc"));
        QVERIFY2(file.error.isEmpty(), qPrintable(file.error));
        QCOMPARE(file.rows.size(), 5);
        using S = MarcImportRow::State;
        QCOMPARE(file.rows.at(0).state, S::New);
        QCOMPARE(file.rows.at(0).title, u8("诗情话意"));
        QCOMPARE(file.rows.at(0).standardNumber, u8("9787532788552"));
        QCOMPARE(file.rows.at(0).price.toString(), u8("45.00"));
        QCOMPARE(file.rows.at(1).state, S::New);
        // The 905 lists two barcodes, so the row takes 2 copies whatever number is requested.
        QCOMPARE(file.rows.at(1).copies(3), 2);
        QCOMPARE(file.rows.at(2).state, S::Unreadable);
        QVERIFY2(file.rows.at(2).reason.contains(u8("截断")), qPrintable(file.rows.at(2).reason));
        // The same title by its ISBN-10, after the cut record: the reader found its start again.
        QCOMPARE(file.rows.at(3).state, S::Duplicate);
        // Duplicates start unticked.
        QVERIFY(!file.rows.at(3).take);
        QCOMPARE(file.rows.at(4).state, S::New);
        QVERIFY(file.rows.at(4).periodical);

        MarcImportOptions options;
        options.copies = 2;
        options.site = u8("总馆");
        options.shelf = u8("二楼");
        // Poems (2 copies) + biography (2 barcodes) + periodical (2 copies) = 3 records, 6 items.
        // The reprint is the duplicate and the cut record is the refusal.
        const MarcImportSummary summary = service.importFile(file, options);
        QVERIFY2(summary.failure.isEmpty(), qPrintable(summary.failure));
        QCOMPARE(summary.imported, 3);
        QCOMPARE(summary.items, 6);
        QCOMPARE(summary.duplicates, 1);
        QCOMPARE(summary.refused(), 1);
        QVERIFY(summary.refusals.first().contains(u8("第 3 条")));

        // No holdings: two copies from the counter sharing one 种次号.
        Query q(db(),
                u8("SELECT 书籍编号, 索取号, 馆藏地, 存放位置, 出版社名 FROM 书籍资料 WHERE 标准ISBN = ? "
                   "ORDER BY 书籍编号"),
                {u8("9787532788552")});
        QVERIFY(q.exec());
        QStringList numbers;
        while (q.next()) {
            numbers << q.text(u8("书籍编号"));
            QCOMPARE(q.text(u8("索取号")), u8("I207.411/1"));
            QCOMPARE(q.text(u8("馆藏地")), u8("总馆"));
            QCOMPARE(q.text(u8("存放位置")), u8("二楼"));
            QCOMPARE(q.text(u8("出版社名")), u8("上海译文出版社"));
        }
        // Numbers come from the counter, zero-padded to eight digits, and both copies share
        // I207.411/1.
        QCOMPARE(numbers, (QStringList{u8("00000001"), u8("00000002")}));
        // 905: its barcodes and its class and sequence numbers.
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料 WHERE 书籍编号 IN ('B0000901', 'B0000902') AND 索取号 = "
                          "'K825.6/12' AND 书籍名称 = ?"),
                       {u8("鲁迅传")}),
                 2);
        // The periodical's two copies share Z89/1.
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 期刊资料 WHERE 期刊名称 = ? AND 索取号 = 'Z89/1'"), {u8("读者文摘")}),
                 2);
        // Each item keeps the bytes of its record, the copies of one record under one key.
        QCOMPARE(count(u8("SELECT COUNT(*) FROM lendora_marc_records")), 6);
        // 6 items under 3 record keys, one key per imported record.
        QCOMPARE(count(u8("SELECT COUNT(DISTINCT record_key) FROM lendora_marc_records")), 3);
        const auto kept = db().scalar(u8("SELECT record FROM lendora_marc_records WHERE item = ?"), {u8("B0000901")});
        QVERIFY(kept);
        // The stored bytes equal the biography record exactly as the supplier file has it.
        QCOMPARE(kept.value().toByteArray(), records(supplierFile(charset)).at(1));
        // The counter has moved past the numbers taken.
        QCOMPARE(count(u8("SELECT 当前书籍编号 FROM system")), 3);

        // The same file again: every readable record is now in the catalogue.
        const MarcImportFile again = service.readBytes(supplierFile(charset), u8("supplier.mrc"));
        int duplicates = 0;
        for (const MarcImportRow& row : again.rows) {
            duplicates += row.state == S::Duplicate ? 1 : 0;
        }
        // All four readable rows now match the catalogue.
        QCOMPARE(duplicates, 4);
    }

    // A MARC 21 record: title and statement without their closing punctuation, the 中图法 number of 093.
    void importsUsmarc() {
        MarcImportService service(*m_dm, m_clock);
        const MarcImportFile file = service.readBytes(yaz({u8(UsBook)}, u8("UTF-8")), u8("us.mrc"));
        QCOMPARE(file.rows.size(), 1);
        const MarcImportRow& row = file.rows.first();
        QCOMPARE(row.state, MarcImportRow::State::New);
        // The title loses " /", the publisher its comma, the ISBN "(hardcover)"; "$89.00" gives
        // price 89.00.
        QCOMPARE(row.title, u8("Introduction to algorithms"));
        QCOMPARE(row.publisher, u8("MIT Press"));
        QCOMPARE(row.standardNumber, u8("9780262033848"));
        QCOMPARE(row.price.toString(), u8("89.00"));
        const MarcImportSummary summary = service.importFile(file, {});
        QCOMPARE(summary.imported, 1);
        // The call number is 093's class with sequence 1; pages come from 300 $a without " ;".
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料 WHERE 索取号 = 'TP301.6/1' AND 书籍页数 = '1292 p.'")), 1);
    }

    // Holdings that cannot go in refuse their record only; the others of the file are written.
    void refusesHoldings_data() {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("why");
        // Each case pairs a record whose holdings or class must be refused with text the refusal
        // must contain. B0000901 repeats the biography's barcode in the same file.
        QTest::newRow("barcode already in the catalogue")
            << u8("00000nam0 2200000   450 \n200 1  $a 甲\n690    $a A1\n905    $b B0000777\n\n") << u8("已在馆藏中");
        QTest::newRow("barcode twice in the file")
            << u8("00000nam0 2200000   450 \n200 1  $a 乙\n690    $a A1\n905    $b B0000901\n\n") << u8("在文件中重复");
        QTest::newRow("barcode of another width")
            << u8("00000nam0 2200000   450 \n200 1  $a 丙\n690    $a A1\n905    $b 12\n\n") << u8("长度");
        QTest::newRow("no class number") << u8("00000nam0 2200000   450 \n200 1  $a 丁\n\n") << u8("没有分类号");
    }
    void refusesHoldings() {
        QFETCH(QString, record);
        QFETCH(QString, why);
        // The barcode the first case reuses.
        QVERIFY(db().exec(u8("INSERT INTO 书籍资料 (书籍编号, 书籍名称) VALUES ('B0000777', '旧书')")).ok());
        MarcImportService service(*m_dm, m_clock);
        const MarcImportFile file =
            service.readBytes(yaz({u8(BiographyWith905), record}, u8("UTF-8")), u8("holdings.mrc"));
        QCOMPARE(file.rows.size(), 2);
        const MarcImportSummary summary = service.importFile(file, {});
        QCOMPARE(summary.imported, 1);
        QCOMPARE(summary.refused(), 1);
        QVERIFY2(summary.refusals.first().contains(why), qPrintable(summary.refusals.first()));
        // 3 rows: the pre-inserted one and the biography's two items.
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料")), 3);
    }

    // A cancel, a dry run and a failing write leave the catalogue and the counter as they were.
    void leavesCatalogueAsBefore_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel after the second record") << u8("cancel");
        QTest::newRow("dry run") << u8("dry-run");
        QTest::newRow("kept-record table gone") << u8("failure");
    }
    void leavesCatalogueAsBefore() {
        QFETCH(QString, how);
        MarcImportService service(*m_dm, m_clock);
        const MarcImportFile file = service.readBytes(supplierFile(u8("UTF-8")), u8("supplier.mrc"));
        MarcImportOptions options;
        options.dryRun = how == u8("dry-run");
        if (how == u8("failure")) {
            // Renaming the table makes writing kept records fail during the import; it is renamed
            // back before the checks.
            QVERIFY(db().exec(u8("ALTER TABLE lendora_marc_records RENAME TO lendora_marc_records_away")).ok());
        }
        const MarcImportSummary summary =
            service.importFile(file, options, [&how](int done, int) { return how != u8("cancel") || done < 2; });
        if (how == u8("failure")) {
            QVERIFY(db().exec(u8("ALTER TABLE lendora_marc_records_away RENAME TO lendora_marc_records")).ok());
            QVERIFY(summary.failure.contains(u8("本文件未导入")));
        } else if (how == u8("cancel")) {
            QVERIFY(summary.cancelled);
            QCOMPARE(summary.imported, 0);
        } else {
            // A dry run still reports 3 records and 4 items: 2 from the 905 and one each for poems
            // and periodical.
            QCOMPARE(summary.imported, 3);
            QCOMPARE(summary.items, 4);
        }
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料")), 0);
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 期刊资料")), 0);
        QCOMPARE(count(u8("SELECT COUNT(*) FROM lendora_marc_records")), 0);
        // The counter was not advanced.
        QCOMPARE(count(u8("SELECT 当前书籍编号 FROM system")), 1);
        // The connection is usable for the next file.
        QCOMPARE(service.importFile(file, {}).imported, 3);
    }

    // The command: its summary, exit 1 when a row was refused, 0 when all went in, the right checked.
    void commandLine() {
        if (lendora::test::engineUnderTest() != lendora::db::Engine::Sqlite) {
            QSKIP("the command is run on the embedded file; the import itself is tested on both engines above");
        }
        QTemporaryDir dir;
        const QString mixed = dir.filePath(u8("mixed.mrc"));
        const QString clean = dir.filePath(u8("clean.mrc"));
        QFile f1(mixed);
        QVERIFY(f1.open(QIODevice::WriteOnly));
        f1.write(supplierFile(u8("GBK")));
        f1.close();
        QFile f2(clean);
        QVERIFY(f2.open(QIODevice::WriteOnly));
        f2.write(yaz({u8(UsBook)}, u8("UTF-8")));
        f2.close();
        // Appends the database file, operator 001 and the password descriptor to every command.
        const auto run = [this](QStringList args, const QByteArray& password = "001\n") {
            const int fd = passwordPipe(password);
            args << u8("--db") << m_db->config().filePath << u8("--operator") << u8("001") << u8("--password-fd")
                 << QString::number(fd);
            Run r;
            QTextStream o(&r.out);
            QTextStream e(&r.err);
            lendora::ctl::Io io{o, e};
            r.code = lendora::ctl::run(args, io);
            ::close(fd);
            o.flush();
            e.flush();
            return r;
        };
        // With 3 copies: poems 3 + biography 2 + periodical 3 = 8 items. Exit 1 because the cut
        // record is refused.
        const Run dry = run({u8("marc"), u8("import"), mixed, u8("--dry-run"), u8("--copies"), u8("3")});
        QCOMPARE(dry.code, 1);
        QVERIFY2(dry.out.contains(u8("导入 3 条（8 册），跳过重复 1 条")), qPrintable(dry.out + dry.err));
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料")), 0);

        // The clean file adds the US book: 4 records, 5 items; the periodical's item is not in
        // 书籍资料, so 4 rows there.
        const Run both = run({u8("marc"), u8("import"), clean, mixed, u8("--location"), u8("分馆")});
        QCOMPARE(both.code, 1);
        QVERIFY2(both.out.contains(u8("导入 4 条（5 册）")) && both.out.contains(u8("mixed.mrc 第 3 条")),
                 qPrintable(both.out + both.err));
        QCOMPARE(count(u8("SELECT COUNT(*) FROM 书籍资料 WHERE 馆藏地 = ?"), {u8("分馆")}), 4);

        clearCatalogue();
        QCOMPARE(run({u8("marc"), u8("import"), clean}).code, 0);
        // A wrong password exits with 4.
        QCOMPARE(run({u8("marc"), u8("import"), clean}, "wrong\n").code, 4);
        const Run missing = run({u8("marc"), u8("import"), dir.filePath(u8("none.mrc"))});
        // A missing file exits with 1 and says it cannot be read.
        QCOMPARE(missing.code, 1);
        QVERIFY2(missing.out.contains(u8("无法读取文件")), qPrintable(missing.out + missing.err));
    }
};

QTEST_GUILESS_MAIN(TestMarcImport)
#include "tst_marc_import.moc"
