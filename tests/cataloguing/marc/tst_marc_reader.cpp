#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include "marctestutil.h"

#include <QIODevice>
#include <QTest>

#include <cstring>

using namespace catalix::marc;
using namespace Qt::Literals::StringLiterals;
using marctest::sf;

namespace {

QStringList fieldLines(const TMarc& marc) {
    QStringList lines;
    for (const auto& field : marc.Fields()) {
        lines << field->Name + u'|' + field->Indicator1 + field->Indicator2 + u'|' + field->Data();
    }
    return lines;
}

// A CNMARC book; `note` goes into 300 $a, where a test puts its damage.
QString book(TMarcCode unit, int serial, const QString& title = QStringLiteral("小王子"),
             const QString& note = QStringLiteral("附注"),
             const QString& leader = QStringLiteral("00000nam0 2200000   450 ")) {
    TMarc marc;
    marc.SetMarcCode(unit);
    marc.SetLDR(leader);
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("0%1").arg(1000 + serial));
    marc.AddFieldByData(QStringLiteral("010"), sf(QStringLiteral("$a978-7-02-00%1-2$dCNY59.70").arg(serial)));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a%1$f圣埃克苏佩里著").arg(title)), u'1');
    marc.AddFieldByData(QStringLiteral("300"), sf(QStringLiteral("$a") + note));
    marc.AddFieldByData(QStringLiteral("701"), sf(QStringLiteral("$a周克希$f(1942~ )$4译")), u' ', u'0');
    marc.AddFieldByData(QStringLiteral("801"), sf(QStringLiteral("$aCN$b北京图书馆")), u' ', u'0');
    return marc.WriteIso2709();
}

QByteArray bytesOf(const QString& record, TMarcCode unit) {
    return unit == TcAnsi ? toGbk(record) : record.toUtf8();
}

QString first(const TMarc& marc, const char* tag, const char* code) {
    return marc.GetSubFieldData(QLatin1String(tag), QLatin1String(code)).value(0);
}

// Reads every record of the bytes as lendoractl does: "001 value" of each, or "-" without one.
QStringList ids(QByteArrayView bytes, QList<QStringList>* lines = nullptr, qint64* skipped = nullptr) {
    TIsoReader reader(bytes);
    TMarc marc;
    QStringList found;
    while (reader.next(marc)) {
        found << (marc.MarcID().isEmpty() ? QStringLiteral("-") : marc.MarcID());
        if (lines) {
            *lines << fieldLines(marc);
        }
    }
    if (skipped) {
        *skipped = reader.skippedBytes();
    }
    return found;
}

// A sequential device that makes its records only as they are read, as a pipe or a large file
// delivers them, and counts what it has handed out.
class RecordSource : public QIODevice {
public:
    RecordSource(int records, QObject* parent = nullptr)
        : QIODevice(parent)
        , m_records(records) {}
    bool isSequential() const override { return true; }
    qint64 handedOut() const { return m_handedOut; }
    qint64 bytesAvailable() const override { return m_pending.size() + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        while (m_pending.size() < maxSize && m_made < m_records) {
            ++m_made;
            m_pending += bytesOf(book(TcAnsi, m_made), TcAnsi);
            if (m_made % 3 == 0) {
                m_pending += "\x1A\r\n";
            }
        }
        const qint64 n = std::min<qint64>(maxSize, m_pending.size());
        if (n == 0) {
            return -1;
        }
        std::memcpy(data, m_pending.constData(), size_t(n));
        m_pending.remove(0, n);
        m_handedOut += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_records;
    int m_made = 0;
    qint64 m_handedOut = 0;
    QByteArray m_pending;
};

} // namespace

class TestMarcReader : public QObject {
    Q_OBJECT

private slots:
    void bytesReadAsTextReads_data();
    void bytesReadAsTextReads();
    void recordUnit_data();
    void recordUnit();
    void brokenUtf8SpoilsOnlyItsBytes_data();
    void brokenUtf8SpoilsOnlyItsBytes();
    void strayBytesBetweenRecords_data();
    void strayBytesBetweenRecords();
    void strayBytesAfterTheLastRecord_data();
    void strayBytesAfterTheLastRecord();
    void streamsRecordByRecord();
    void oneRecordObjectForAFile_data();
    void oneRecordObjectForAFile();
    void dumpLinesAsUtf8_data();
    void dumpLinesAsUtf8();
};

// The byte reader gives what the text reader gives for a record without damage, in both units, and a
// later change of dialect reads the same bytes again.
void TestMarcReader::bytesReadAsTextReads_data() {
    QTest::addColumn<int>("unit");
    QTest::newRow("GBK") << int(TcAnsi);
    QTest::newRow("UTF-8") << int(TcUtf8);
}

void TestMarcReader::bytesReadAsTextReads() {
    QFETCH(int, unit);
    const QString text = book(TMarcCode(unit), 7);
    TMarc fromText;
    fromText.SetMarc(text);
    TMarc fromBytes;
    fromBytes.ReadIso2709Bytes(bytesOf(text, TMarcCode(unit)), TMarcCode(unit));
    QCOMPARE(fieldLines(fromBytes), fieldLines(fromText));
    QCOMPARE(fromBytes.LDR(), fromText.LDR());
    QCOMPARE(fromBytes.MarcID(), QStringLiteral("01007"));
    QCOMPARE(fromBytes.MarcCode(), TMarcCode(unit));
    QCOMPARE(fromBytes.MarcType(), mcCNMarc);
    QCOMPARE(fromBytes.Marc(), text);
    QCOMPARE(fromBytes.Address(), fromText.Address());
    QCOMPARE(fromBytes.DataArea(), fromText.DataArea());
    QCOMPARE(fromBytes.VerifyMarc().size(), fromText.VerifyMarc().size());
    // The record writes back to the very bytes it came from.
    QCOMPARE(bytesOf(fromBytes.WriteIso2709(), TMarcCode(unit)), bytesOf(text, TMarcCode(unit)));

    fromBytes.ChangeMarcCategory(mcUnKnown);
    fromText.ChangeMarcCategory(mcUnKnown);
    QCOMPARE(fieldLines(fromBytes), fieldLines(fromText));

    // A text read afterwards leaves nothing of the bytes behind.
    const QString other = book(TcUtf8, 8, QStringLiteral("夜航"));
    fromBytes.SetMarc(other);
    fromBytes.ChangeMarcCategory(mcCNMarc);
    QCOMPARE(first(fromBytes, "200", "a"), QStringLiteral("夜航"));
    QCOMPARE(fromBytes.Marc(), other);
}

void TestMarcReader::recordUnit_data() {
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("unit");

    const QByteArray utf8 = bytesOf(book(TcUtf8, 1), TcUtf8);
    const QByteArray gbk = bytesOf(book(TcAnsi, 1), TcAnsi);
    QByteArray utf8Broken = utf8;
    utf8Broken.replace(QStringLiteral("附注").toUtf8(), "\xFF\xE9\x99\x84\xE6\xB3");
    QByteArray gbkBroken = gbk;
    gbkBroken.replace(toGbk(QStringLiteral("附注")), "\x80\xB8\xBD\xFF");
    // Three faults and one sequence, but the leader says UTF-8.
    QByteArray utf8ByLeader =
        bytesOf(book(TcUtf8, 1, QStringLiteral("XXX"), QStringLiteral("é"), QStringLiteral("00000nam a2200000   450 ")),
                TcUtf8);
    utf8ByLeader.replace("\x1F"
                         "aXXX",
                         "\x1F"
                         "a\xFF\xFE\xFD");
    utf8ByLeader.replace(QStringLiteral("\x1F"
                                        "4译")
                             .toUtf8(),
                         "\x1F"
                         "4ccc");
    utf8ByLeader.replace(QStringLiteral("周克希").toUtf8(), "AAAAAAAAA");
    utf8ByLeader.replace(QStringLiteral("圣埃克苏佩里著").toUtf8(), QByteArray(21, 'a'));
    utf8ByLeader.replace(QStringLiteral("北京图书馆").toUtf8(), QByteArray(15, 'b'));

    // clang-format off
    QTest::newRow("ASCII only")                 << QByteArray("00026nam  2200025   450 \x1E\x1D") << int(TcAnsi);
    QTest::newRow("UTF-8")                      << utf8         << int(TcUtf8);
    QTest::newRow("GBK")                        << gbk          << int(TcAnsi);
    QTest::newRow("UTF-8 with a broken byte")   << utf8Broken   << int(TcUtf8);
    QTest::newRow("GBK with a broken pair")     << gbkBroken    << int(TcAnsi);
    QTest::newRow("leader/09 says UTF-8")       << utf8ByLeader << int(TcUtf8);
    // The faults come first and the sequences after them: the count decides, whatever the order.
    QTest::newRow("three faults, three sequences") << QByteArray("00000nam  2200025   450 \xFF\xFF\xFF\xC3\xA9\xC3\xA9\xC3\xA9\x1E\x1D") << int(TcAnsi);
    QTest::newRow("three faults, four sequences")  << QByteArray("00000nam  2200025   450 \xFF\xFF\xFF\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\x1E\x1D") << int(TcUtf8);
    // A sequence that breaks off makes its lead and the continuation bytes before the break faulty:
    // an encoded surrogate is three faults, an overlong form as many as its bytes.
    QTest::newRow("two sequences, a surrogate's three bytes") << QByteArray("00000nam  2200025   450 \xC3\xA9\xC3\xA9\xED\xA0\x80\x1E\x1D") << int(TcAnsi);
    QTest::newRow("three sequences, an overlong three bytes") << QByteArray("00000nam  2200025   450 \xC3\xA9\xE4\xB8\xAD\xC3\xA9\xE0\x80\x80\x1E\x1D") << int(TcAnsi);
    QTest::newRow("three sequences, two cut by a letter") << QByteArray("00000nam  2200025   450 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xE4\xB8x\x1E\x1D") << int(TcUtf8);
    QTest::newRow("three sequences, two cut by the end") << QByteArray("00000nam  2200025   450 \xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF0\x9F") << int(TcUtf8);
    QTest::newRow("two sequences, a lead before one of them") << QByteArray("00000nam  2200025   450 \xC3\xA9\xE4\xC3\xA9\x1E\x1D") << int(TcUtf8);
    // clang-format on
}

void TestMarcReader::recordUnit() {
    QFETCH(QByteArray, record);
    QFETCH(int, unit);
    QCOMPARE(int(DetectRecordUnit(record)), unit);
}

// One invalid byte in a UTF-8 record once turned the whole record into GBK mojibake (小王子 read as
// 灏忕帇瀛?). Only the bad sequence is replaced now, and no field after it moves.
void TestMarcReader::brokenUtf8SpoilsOnlyItsBytes_data() {
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QByteArray>("bad"); // stands where "#" was written in 300 $a

    // clang-format off
    QTest::newRow("one 0xFF byte")                << u"00000nam0 2200000   450 "_s << u"小王子"_s << QByteArray("\xFF");
    QTest::newRow("a cut sequence")               << u"00000nam0 2200000   450 "_s << u"小王子"_s << QByteArray("\xE5\xB0");
    QTest::newRow("a lone continuation byte")     << u"00000nam0 2200000   450 "_s << u"小王子"_s << QByteArray("\x8B");
    QTest::newRow("surrogate in UTF-8")           << u"00000nam0 2200000   450 "_s << u"小王子"_s << QByteArray("\xED\xA0\x80");
    QTest::newRow("diacritics, leader/09 a")      << u"00000nam a2200000   450 "_s << u"Čhamlō̜ng"_s << QByteArray("\xC0\xAF");
    // clang-format on
}

void TestMarcReader::brokenUtf8SpoilsOnlyItsBytes() {
    QFETCH(QString, leader);
    QFETCH(QString, title);
    QFETCH(QByteArray, bad);
    const QString placeholder = QString(bad.size(), u'#');
    QByteArray record =
        bytesOf(book(TcUtf8, 1, title, QStringLiteral("前") + placeholder + QStringLiteral("后"), leader), TcUtf8);
    record.replace(placeholder.toLatin1(), bad);

    TIsoReader reader(record);
    TMarc marc;
    QVERIFY(reader.next(marc));
    QCOMPARE(marc.MarcCode(), TcUtf8);
    QCOMPARE(first(marc, "200", "a"), title);
    QCOMPARE(first(marc, "300", "a"), QStringLiteral("前") + QString::fromUtf8(bad) + QStringLiteral("后"));
    QVERIFY(first(marc, "300", "a").contains(QChar::ReplacementCharacter));
    QCOMPARE(first(marc, "701", "f"), QStringLiteral("(1942~ )"));
    QCOMPARE(first(marc, "801", "b"), QStringLiteral("北京图书馆"));
    QVERIFY(!reader.next(marc));
}

// A DOS end-of-file byte (0x1A) or other stray bytes after a record terminator once shifted the next
// record, so that every field came out under garbage tags. They are passed over up to the next
// leader.
void TestMarcReader::strayBytesBetweenRecords_data() {
    QTest::addColumn<QByteArray>("between");

    // clang-format off
    QTest::newRow("0x1A")                 << QByteArray("\x1A");
    QTest::newRow("0x1A, CR LF, 0x1A")    << QByteArray("\x1A\r\n\x1A");
    QTest::newRow("NUL filler and blanks") << QByteArray("  \0\0\0\0  \n", 9);
    QTest::newRow("high bytes")           << QByteArray("\xFF\xFE\xA1\xA1");
    QTest::newRow("digits, but not five") << QByteArray("12x");
    QTest::newRow("a terminator twice")   << QByteArray("\x1D\x1E");
    // clang-format on
}

void TestMarcReader::strayBytesBetweenRecords() {
    QFETCH(QByteArray, between);
    QList<QStringList> expected;
    QByteArray file;
    for (int serial = 1; serial <= 3; ++serial) {
        const QString text = book(TcAnsi, serial);
        TMarc marc;
        marc.SetMarc(text);
        expected << fieldLines(marc);
        file += bytesOf(text, TcAnsi) + between;
    }
    QList<QStringList> lines;
    qint64 skipped = 0;
    QCOMPARE(ids(file, &lines, &skipped), (QStringList{u"01001"_s, u"01002"_s, u"01003"_s}));
    QCOMPARE(lines, expected);
    QCOMPARE(skipped, 3 * between.size());
}

// A stray byte after the last record once gave an extra, empty record.
void TestMarcReader::strayBytesAfterTheLastRecord_data() {
    QTest::addColumn<QByteArray>("tail");

    // clang-format off
    QTest::newRow("one digit")              << QByteArray("7");
    QTest::newRow("0x1A")                   << QByteArray("\x1A");
    QTest::newRow("line end")               << QByteArray("\r\n");
    QTest::newRow("a high byte")            << QByteArray("\xFF");
    QTest::newRow("five digits")            << QByteArray("12345");
    QTest::newRow("five digits and a tail") << QByteArray("00042garbage\x1A\x1A");
    // clang-format on
}

void TestMarcReader::strayBytesAfterTheLastRecord() {
    QFETCH(QByteArray, tail);
    const QByteArray file = bytesOf(book(TcUtf8, 1), TcUtf8) + bytesOf(book(TcUtf8, 2), TcUtf8) + tail;
    qint64 skipped = 0;
    QCOMPARE(ids(file, nullptr, &skipped), (QStringList{u"01001"_s, u"01002"_s}));
    QCOMPARE(skipped, tail.size());

    // The text reader splits the same way.
    TIsoReader reader(file);
    QString text;
    TMarcCode unit = TcAnsi;
    int count = 0;
    while (reader.next(&text, &unit)) {
        ++count;
        QVERIFY(text.endsWith(RecordTerminator));
    }
    QCOMPARE(count, 2);
}

// The file is read as it comes: while the records are handed out, the reader has taken no more than
// one read-ahead block beyond the record it is at, however long the input.
void TestMarcReader::streamsRecordByRecord() {
    constexpr int Records = 3000;
    RecordSource source(Records);
    QVERIFY(source.open(QIODevice::ReadOnly));
    TIsoReader reader(&source);
    TMarc marc;
    int count = 0;
    qint64 furthestAhead = 0;
    while (reader.next(marc)) {
        ++count;
        QCOMPARE(marc.MarcID(), QStringLiteral("0%1").arg(1000 + count));
        furthestAhead = std::max(furthestAhead, source.handedOut() - reader.offset());
    }
    QCOMPARE(count, Records);
    QCOMPARE(reader.skippedBytes(), qint64(Records / 3 * 3));
    QVERIFY(source.handedOut() > 4 * 64 * 1024);
    QVERIFY2(furthestAhead < 2 * 64 * 1024, qPrintable(QString::number(furthestAhead)));
}

// Reading keeps each field's storage for the record after: a short record after a long one, a
// control field where a data field stood and back must read as a record object of its own reads it.
void TestMarcReader::oneRecordObjectForAFile_data() {
    QTest::addColumn<int>("unit");
    QTest::newRow("GBK") << int(TcAnsi);
    QTest::newRow("UTF-8") << int(TcUtf8);
}

void TestMarcReader::oneRecordObjectForAFile() {
    QFETCH(int, unit);
    const TMarcCode code = TMarcCode(unit);
    TMarc control;
    control.SetMarcCode(code);
    control.SetLDR(QStringLiteral("00000nam0 2200000   450 "));
    control.AddFieldByData(QStringLiteral("001"), QStringLiteral("短"));
    control.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a一$b")), u'1');
    const QList<QByteArray> records{
        bytesOf(book(code, 1, QStringLiteral("很长的题名").repeated(40), QStringLiteral("附注").repeated(100)), code),
        bytesOf(control.WriteIso2709(), code),
        bytesOf(book(code, 2, QStringLiteral("小"), QString()), code),
        bytesOf(book(code, 3), code),
    };
    QByteArray file;
    for (const QByteArray& record : records) {
        file += record;
    }
    TIsoReader reader(file);
    TMarc marc;
    QByteArray rewritten;
    for (const QByteArray& record : records) {
        QVERIFY(reader.next(marc));
        TMarc fresh;
        fresh.ReadIso2709Bytes(record, DetectRecordUnit(record));
        QCOMPARE(fieldLines(marc), fieldLines(fresh));
        QCOMPARE(marc.LDR(), fresh.LDR());
        QCOMPARE(marc.MarcID(), fresh.MarcID());
        QVERIFY(marc.AppendIso2709Bytes(rewritten));
    }
    QVERIFY(!reader.next(marc));
    QCOMPARE(rewritten, file);
}

void TestMarcReader::dumpLinesAsUtf8_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("bytesWritten");
    QTest::newRow("Chinese") << QStringLiteral("小王子") << true;
    QTest::newRow("Latin and symbols") << QStringLiteral("Ærø — ¿fábula? €") << true;
    QTest::newRow("outside the BMP") << QString::fromUcs4(U"\U00020000\U0001F600") << true;
    QTest::newRow("a lone surrogate") << QString(QStringLiteral("a") + QChar(0xDC00)) << false;
}

void TestMarcReader::dumpLinesAsUtf8() {
    QFETCH(QString, title);
    QFETCH(bool, bytesWritten);
    TMarc marc;
    marc.SetMarcCode(TcUtf8);
    marc.SetMarc(book(TcUtf8, 1, title));
    QByteArray out("before\n");
    QCOMPARE(AppendRecordLinesUtf8(marc, out), bytesWritten);
    // A record left to the caller's encoder leaves the lines before it as they were.
    QCOMPARE(out, bytesWritten ? "before\n" + DumpRecordLines(marc).toUtf8() : QByteArray("before\n"));
}

QTEST_GUILESS_MAIN(TestMarcReader)
#include "tst_marc_reader.moc"
