/*
 * Exercises ISO 2709 reading and writing in TMarc in three storage units: GBK bytes, UTF-16 code
 * units and UTF-8 bytes. Every length and offset in the leader and directory is counted in the
 * unit set by SetMarcCode. Records are built with AddFieldByData, written as text by WriteIso2709
 * or as bytes by AppendIso2709Bytes, and read back by SetMarc, which also detects the unit and the
 * dialect. The codec helpers, TUnitCutter and TIsoReader are compared with Qt's converters or with
 * byte slices. A last test compares DumpRecordLines with yaz-marcdump output when that tool is
 * present.
 */
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include "marctestutil.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTest>

using namespace catalix::marc;
using marctest::sf;

namespace {

// Leader for the Chinese records. Its length and base address digits are recomputed on writing, as
// the first test's expected bytes show: 00065 and 00049 replace 00423 and 00229.
const QString CnLeader = QStringLiteral("00423nam0 2200229   450 ");

// Produces one tag|indicators|data line per field, so records can be compared field by field
// whatever their unit; the leader is left out.
QStringList fieldLines(const TMarc& marc) {
    QStringList lines;
    for (const auto& field : marc.Fields()) {
        lines << field->Name + u'|' + field->Indicator1 + field->Indicator2 + u'|' + field->Data();
    }
    return lines;
}

// A Chinese book record as the catalogue client builds it.
void fillChineseBook(TMarc& marc, int serial) {
    // The serial changes 001, the ISBN in 010 and the volume in the 200 title, so records in one
    // file differ. The content mixes CJK, full-width punctuation and $9 subfields, which gives
    // each unit different byte counts.
    marc.SetLDR(CnLeader);
    // Serial 1 gives 001 = "01001" and serial 2 gives "01002".
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("0%1").arg(1000 + serial));
    marc.AddFieldByData(QStringLiteral("005"), QStringLiteral("20240315090502.0"));
    marc.AddFieldByData(QStringLiteral("010"), sf(QStringLiteral("$a978-7-02-00%1-2$b精装$dCNY59.70").arg(serial)));
    marc.AddFieldByData(QStringLiteral("100"), sf(QStringLiteral("$a20240315d2024    em y0chiy50      ea")));
    marc.AddFieldByData(QStringLiteral("101"), sf(QStringLiteral("$achi")), u'0');
    marc.AddFieldByData(QStringLiteral("200"),
                        sf(QStringLiteral("$a红楼梦（第%1册）$9hong lou meng$f曹雪芹，高鹗著$g启功注释").arg(serial)),
                        u'1');
    marc.AddFieldByData(QStringLiteral("210"), sf(QStringLiteral("$a北京$c人民文学出版社$d2024")));
    marc.AddFieldByData(QStringLiteral("215"), sf(QStringLiteral("$a1606页$c图$d24cm")));
    marc.AddFieldByData(QStringLiteral("330"),
                        sf(QStringLiteral("$a本书以贾、史、王、薛四大家族的兴衰为背景——“金陵十二钗”·全本。")));
    marc.AddFieldByData(QStringLiteral("606"), sf(QStringLiteral("$a章回小说$y中国$z清代")), u'0');
    marc.AddFieldByData(QStringLiteral("690"), sf(QStringLiteral("$aI242.47$v5")));
    marc.AddFieldByData(QStringLiteral("701"), sf(QStringLiteral("$a曹雪芹$9cao xue qin$f约1715-约1763$4著")), u' ',
                        u'0');
    marc.AddFieldByData(QStringLiteral("801"), sf(QStringLiteral("$aCN$b北京图书馆$c20240315")), u' ', u'0');
}

// A Latin record whose only non-ASCII text is the accented letters in 245. Deleting 245 leaves
// pure ASCII, which the reader tests depend on.
void fillWesternBook(TMarc& marc) {
    marc.SetLDR(QStringLiteral("00357cam  2200205 a 4500"));
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("ocm12345"));
    marc.AddFieldByData(QStringLiteral("008"), QStringLiteral("240315s2024    nyu           000 1 eng d"));
    marc.AddFieldByData(QStringLiteral("020"), sf(QStringLiteral("$a9780141439518$qpaperback")));
    marc.AddFieldByData(QStringLiteral("100"), sf(QStringLiteral("$aAusten, Jane,$d1775-1817.")), u'1');
    marc.AddFieldByData(QStringLiteral("245"),
                        sf(QStringLiteral("$aPride and prejudice /$cJane Austen ; Müller, Ærø.")), u'1', u'0');
    marc.AddFieldByData(QStringLiteral("260"), sf(QStringLiteral("$aLondon :$bPenguin,$c2024.")));
    marc.AddFieldByData(QStringLiteral("650"), sf(QStringLiteral("$aCourtship$vFiction.")), u' ', u'0');
}

} // namespace

class TestMarcIso2709 : public QObject {
    Q_OBJECT

private slots:
    void twoFieldRecordByteForByte();
    void lengthsPerUnit_data();
    void lengthsPerUnit();
    void asciiRecordSameInEveryUnit();
    void readsRecordWrittenInAnotherUnit_data();
    void readsRecordWrittenInAnotherUnit();
    void clear9xx();
    void baseAddressZero();
    void baseAddressFixture();
    void categoryDetection_data();
    void categoryDetection();
    void nonNumericEntriesGiveEmptyFields();
    void baseAddressPastDirectory();
    void refusesWhatDoesNotFit_data();
    void refusesWhatDoesNotFit();
    void leaderIsNormalised();
    void indicatorOnlyFieldRoundTrip();
    void rewriteIsIdentical_data();
    void rewriteIsIdentical();
    void gbkMatchesConverter();
    void bufferCodecsMatchConverters();
    void bytesWriterMatchesText_data();
    void bytesWriterMatchesText();
    void bytesWriterRefusesAsTextDoes_data();
    void bytesWriterRefusesAsTextDoes();
    void cutterMatchesByteCuts_data();
    void cutterMatchesByteCuts();
    void isoReaderSplitsFiles();
    void roundTripAgainstYaz_data();
    void roundTripAgainstYaz();
};

void TestMarcIso2709::twoFieldRecordByteForByte() {
    TMarc marc;
    marc.SetMarcCode(TcAnsi);
    marc.SetLDR(CnLeader);
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("1234"));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$ahello")), u'1', u' ');
    // A 24-byte leader, two 12-byte directory entries and one terminator put the base address at
    // 49. Field 001 is "1234" plus its terminator: 5 bytes at offset 0. Field 200 is "1 ", the
    // delimiter, "ahello" and a terminator: 10 bytes at offset 5. The record length is therefore
    // 49 + 5 + 10 + 1 = 65.
    const QByteArray expected = QByteArray("00065nam0 2200049   450 "
                                           "001000500000"
                                           "200001000005"
                                           "\x1e"
                                           "1234\x1e"
                                           "1 \x1f"
                                           "ahello\x1e\x1d");
    QCOMPARE(expected.size(), 65);
    const QString text = marc.WriteIso2709();
    QCOMPARE(toGbk(text), expected);

    // The data file must hold exactly the same 65 bytes that the writer produced.
    QFile fixture(QStringLiteral(LENDORA_TEST_DATA "/two-field-record-65-bytes.mrc"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    QCOMPARE(fixture.readAll(), expected);
}

void TestMarcIso2709::lengthsPerUnit_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("entry200");
    QTest::addColumn<int>("recordLength");

    // Field 200 = "1 " + U+001F "a" + 红楼梦 + U+001E; field 001 = "1234" + U+001E; base 49.
    // clang-format off
    QTest::newRow("GBK: two bytes per character") << int(TcAnsi)    << QStringLiteral("200001100005") << 49 + 5 + 11 + 1;
    QTest::newRow("UTF-16: one unit")             << int(TcUnicode) << QStringLiteral("200000800005") << 49 + 5 + 8 + 1;
    QTest::newRow("UTF-8: three bytes")           << int(TcUtf8)    << QStringLiteral("200001400005") << 49 + 5 + 14 + 1;
    // clang-format on
}

void TestMarcIso2709::lengthsPerUnit() {
    QFETCH(int, unit);
    QFETCH(QString, entry200);
    QFETCH(int, recordLength);
    TMarc marc;
    marc.SetMarcCode(TMarcCode(unit));
    marc.SetLDR(CnLeader);
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("1234"));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a红楼梦")), u'1');
    const QString text = marc.WriteIso2709();
    // Characters 36 to 47 hold the second directory entry: tag, four-digit length, five-digit
    // start. They follow the 24-character leader and the 12-character 001 entry.
    QCOMPARE(text.mid(36, 12), entry200);
    QCOMPARE(text.left(5).toInt(), recordLength);
    // unitLength of the written text must agree with the length written into the leader.
    QCOMPARE(unitLength(text, TMarcCode(unit)), recordLength);
    // The base address is 49 in every unit, since the leader and directory are ASCII.
    QCOMPARE(text.mid(12, 5), QStringLiteral("00049"));
}

void TestMarcIso2709::asciiRecordSameInEveryUnit() {
    QStringList texts;
    // With only ASCII content, one character is one unit in every encoding, so the three texts
    // must be identical.
    for (const TMarcCode unit : {TcAnsi, TcUnicode, TcUtf8}) {
        TMarc marc;
        marc.SetMarcCode(unit);
        marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$aplain$fascii")), u'1');
        texts << marc.WriteIso2709();
    }
    QCOMPARE(texts.at(1), texts.at(0));
    QCOMPARE(texts.at(2), texts.at(0));
}

void TestMarcIso2709::readsRecordWrittenInAnotherUnit_data() {
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("reader");
    QTest::addColumn<bool>("chinese");
    QTest::addColumn<int>("detected");

    // clang-format off
    QTest::newRow("GBK into a UTF-16 reader")    << int(TcAnsi)    << int(TcUnicode) << true  << int(TcAnsi);
    QTest::newRow("UTF-16 into a GBK reader")    << int(TcUnicode) << int(TcAnsi)    << true  << int(TcUnicode);
    QTest::newRow("UTF-8 into a UTF-16 reader")  << int(TcUtf8)    << int(TcUnicode) << true  << int(TcUtf8);
    QTest::newRow("UTF-8 into a GBK reader")     << int(TcUtf8)    << int(TcAnsi)    << true  << int(TcUtf8);
    QTest::newRow("ASCII reads as GBK")          << int(TcUtf8)    << int(TcUnicode) << false << int(TcAnsi);
    // clang-format on
}

void TestMarcIso2709::readsRecordWrittenInAnotherUnit() {
    QFETCH(int, written);
    QFETCH(int, reader);
    QFETCH(bool, chinese);
    QFETCH(int, detected);
    TMarc writer;
    writer.SetMarcCode(TMarcCode(written));
    if (chinese) {
        fillChineseBook(writer, 1);
    } else {
        fillWesternBook(writer);
        // Without 245 the western record is plain ASCII.
        writer.DelField(QStringLiteral("245"));
    }
    const QString text = writer.WriteIso2709();
    QVERIFY(!text.isEmpty());

    TMarc read;
    read.SetMarcCode(TMarcCode(reader));
    // SetMarc detects the unit from the text and overrides the reader's preset code. Text with
    // only ASCII is reported as GBK.
    read.SetMarc(text);
    QCOMPARE(int(read.MarcCode()), detected);
    QCOMPARE(fieldLines(read), fieldLines(writer));
    // MarcLen is counted in the writer's unit, not in QString characters.
    QCOMPARE(read.MarcLen(), int(unitLength(text, TMarcCode(written))));
    QCOMPARE(read.LDR().mid(5, 7), writer.LDR().mid(5, 7));
}

void TestMarcIso2709::clear9xx() {
    TMarc marc;
    // With Clear9xx on, Synthesize drops 905 and 900, and also the non-numeric tag A12, while 099
    // and 899 stay.
    marc.SetClear9xx(true);
    marc.AddFieldByData(QStringLiteral("099"), sf(QStringLiteral("$akept")));
    marc.AddFieldByData(QStringLiteral("905"), sf(QStringLiteral("$alocal")));
    marc.AddFieldByData(QStringLiteral("A12"), sf(QStringLiteral("$anot a number")));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$atitle")));
    marc.AddFieldByData(QStringLiteral("900"), sf(QStringLiteral("$aboundary")));
    marc.AddFieldByData(QStringLiteral("899"), sf(QStringLiteral("$abelow")));
    marc.Synthesize(false, false);
    QCOMPARE(fieldLines(marc), (QStringList{sf(QStringLiteral("099|  |$akept")), sf(QStringLiteral("200|  |$atitle")),
                                            sf(QStringLiteral("899|  |$abelow"))}));

    // With the flag off, a newly added 905 is kept, giving four fields.
    marc.SetClear9xx(false);
    marc.AddFieldByData(QStringLiteral("905"), sf(QStringLiteral("$alocal")));
    marc.Synthesize(false, false);
    QCOMPARE(marc.FieldsCount(), 4);
}

void TestMarcIso2709::baseAddressZero() {
    TMarc marc;
    // A nonzero base address gives a field for the one directory entry.
    marc.SetMarc(QStringLiteral("00100nam0 2200049   450 200001000000\x1e"
                                "1 \x1f"
                                "ahello\x1e\x1d"));
    QCOMPARE(marc.FieldsCount(), 1);
    marc.SetMarc(QStringLiteral("00100nam0 2200000   450 200001000000\x1e"
                                "1 \x1f"
                                "ahello\x1e\x1d"));
    // Base address zero yields no fields, and the leader is kept exactly as given.
    QCOMPARE(marc.FieldsCount(), 0);
    QCOMPARE(marc.LDR(), QStringLiteral("00100nam0 2200000   450 "));
    // Nothing of the earlier record comes back when the dialect changes.
    marc.ChangeMarcCategory(mcUSMarc);
    QCOMPARE(marc.FieldsCount(), 0);
}

void TestMarcIso2709::baseAddressFixture() {
    QFile fixture(QStringLiteral(LENDORA_TEST_DATA "/leader-base-address-zero.mrc"));
    QVERIFY(fixture.open(QIODevice::ReadOnly));
    TMarc marc;
    // The data file also has base address zero; no field is read, yet MarcLen still reports 65.
    marc.SetMarc(QString::fromLatin1(fixture.readAll()));
    QCOMPARE(marc.FieldsCount(), 0);
    QCOMPARE(marc.MarcLen(), 65);
}

void TestMarcIso2709::categoryDetection_data() {
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<int>("category");

    // clang-format off
    QTest::newRow("001 200 245")  << QStringList{QStringLiteral("001"), QStringLiteral("200"), QStringLiteral("245")} << int(mcUSMarc);
    QTest::newRow("001 200")      << QStringList{QStringLiteral("001"), QStringLiteral("200")}                        << int(mcCNMarc);
    QTest::newRow("001 300")      << QStringList{QStringLiteral("001"), QStringLiteral("300")}                        << int(mcUnKnown);
    // clang-format on
}

void TestMarcIso2709::categoryDetection() {
    QFETCH(QStringList, tags);
    QFETCH(int, category);
    TMarc writer;
    writer.ChangeMarcCategory(mcUnKnown); // every tag a data field, so the writer does not care
    for (const QString& tag : tags) {
        writer.AddFieldByData(tag, sf(QStringLiteral("$ax")));
    }
    TMarc marc;
    // The dialect is detected from the directory when the written text is read back.
    marc.SetMarc(writer.WriteIso2709());
    QCOMPARE(int(marc.MarcType()), category);
    // USMARC selects the USMARC verifiers; both CNMARC and an unknown dialect use the CNMARC
    // verifiers.
    QCOMPARE(&marc.Verifiers(), category == mcUSMarc ? &UsMarcVerifiers() : &CnMarcVerifiers());
    // 001 is a control field under both dialects, a data field when the dialect is unknown.
    QCOMPARE(marc.GetField(0)->IsControl(), category != mcUnKnown);
}

void TestMarcIso2709::nonNumericEntriesGiveEmptyFields() {
    TMarc marc;
    // The second directory entry has "0x10" where its four-digit length belongs. That field is
    // still listed but reads as empty, while 001 decodes normally.
    marc.SetMarc(QStringLiteral("00065nam0 2200049   450 0010005000002000x1000005\x1e"
                                "1234\x1e"
                                "1 \x1f"
                                "ahello\x1e\x1d"));
    QCOMPARE(marc.FieldsCount(), 2);
    QCOMPARE(marc.MarcID(), QStringLiteral("1234"));
    QCOMPARE(marc.GetFieldData(1), QString());
    // The dump shows the empty field as empty rather than reading from no storage.
    QCOMPARE(DumpRecordLines(marc), QStringLiteral("00065nam0 2200049   450 \n001 1234\n200    \n\n"));
}

void TestMarcIso2709::baseAddressPastDirectory() {
    TMarc marc;
    // The base address in this leader lies past the end of the text.
    marc.SetMarc(QStringLiteral("00065nam0 2299937   450 001000500000\x1e"
                                "1234\x1e\x1d"));
    // Address returns the directory entries as they were read, even though their data cannot be
    // reached.
    QCOMPARE(marc.Address(), QStringLiteral("001000500000"));
    QCOMPARE(marc.FieldsCount(), 1);
    QCOMPARE(marc.GetFieldData(0), QString()); // the data area lies beyond the text
    QCOMPARE(DumpRecordLines(marc), QStringLiteral("00065nam0 2299937   450 \n001    \n\n"));
}

void TestMarcIso2709::refusesWhatDoesNotFit_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("content");
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("written");

    // A 5000-character field takes 2 indicators, delimiter and code, the text, and a terminator.
    // That is 5005 units in UTF-16, but 10005 in GBK and 15005 in UTF-8, past the four-digit field
    // length limit of 9999.
    const QString chinese5000 = sf(QStringLiteral("$a")) + QString(5000, QChar(0x4E2D));
    const QString ascii9000 = sf(QStringLiteral("$a")) + QString(9000, u'x');
    // clang-format off
    QTest::newRow("5000 characters fit UTF-16")      << int(TcUnicode) << QStringLiteral("330") << chinese5000 << 1  << true;
    QTest::newRow("are 10000 GBK bytes")             << int(TcAnsi)    << QStringLiteral("330") << chinese5000 << 1  << false;
    QTest::newRow("and 15000 UTF-8 bytes")           << int(TcUtf8)    << QStringLiteral("330") << chinese5000 << 1  << false;
    // 2 + 2 + 9994 + 1 = 9999 units just fits; one more x makes 10000.
    QTest::newRow("field of 9999 units")             << int(TcAnsi)    << QStringLiteral("330") << sf(QStringLiteral("$a")) + QString(9994, u'x') << 1 << true;
    QTest::newRow("field of 10000 units")            << int(TcAnsi)    << QStringLiteral("330") << sf(QStringLiteral("$a")) + QString(9995, u'x') << 1 << false;
    // Each 9000-x field takes 9005 units, so twelve sum to 108060 before the leader, over 99999.
    // Eleven give 99055 + 24 + 11 × 12 + 1 + 1 = 99213.
    QTest::newRow("record over 99999 units")         << int(TcAnsi)    << QStringLiteral("330") << ascii9000 << 12 << false;
    QTest::newRow("record of eleven such fields")    << int(TcAnsi)    << QStringLiteral("330") << ascii9000 << 11 << true;
    // A tag must be three ASCII characters; both rows break that rule.
    QTest::newRow("tag of two characters")           << int(TcAnsi)    << QStringLiteral("20")  << sf(QStringLiteral("$ax")) << 1 << false;
    QTest::newRow("tag with a Chinese character")    << int(TcAnsi)    << QStringLiteral("2中0") << sf(QStringLiteral("$ax")) << 1 << false;
    // A field terminator inside the data cannot be written.
    QTest::newRow("field terminator inside a value") << int(TcAnsi)    << QStringLiteral("005") << QStringLiteral("2024\x1e") << 1 << false;
    // clang-format on
}

void TestMarcIso2709::refusesWhatDoesNotFit() {
    QFETCH(int, unit);
    QFETCH(QString, tag);
    QFETCH(QString, content);
    QFETCH(int, copies);
    QFETCH(bool, written);
    TMarc marc;
    marc.SetMarcCode(TMarcCode(unit));
    for (int i = 0; i < copies; ++i) {
        marc.AddFieldByData(tag, content);
    }
    const QString text = marc.WriteIso2709();
    // A refusal shows as empty text together with a non-empty LastError, and a success leaves
    // LastError empty.
    QCOMPARE(!text.isEmpty(), written);
    QCOMPARE(marc.LastError().isEmpty(), written);
    if (written) {
        // A written record must stay within the five-digit length and read back with all its
        // copies.
        QVERIFY(text.left(5).toInt() <= 99999);
        TMarc read;
        read.SetMarc(text);
        QCOMPARE(read.FieldsCount(), copies);
    }
}

void TestMarcIso2709::leaderIsNormalised() {
    TMarc marc;
    marc.SetLDR(QStringLiteral("short"));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$ax")));
    // A short leader is padded with blanks, and only the length and base address are filled in.
    // The base is 24 + 12 + 1 = 37; adding the 6-unit 200 field and the record terminator gives
    // 44.
    const QString text = marc.WriteIso2709();
    QCOMPARE(text.left(24), QStringLiteral("00044       00037       "));
    // A non-ASCII character in the leader makes the write fail with empty text.
    marc.SetLDR(QStringLiteral("00000nam0 22000000  450中"));
    QVERIFY(marc.WriteIso2709().isEmpty());
}

void TestMarcIso2709::indicatorOnlyFieldRoundTrip() {
    TMarc marc;
    marc.AddField(QStringLiteral("300"), u'1', u'2'); // no subfields at all
    marc.Synthesize(false, false);
    const QString first = marc.Marc();
    QCOMPARE(marc.GetField(0)->Indicator1, QChar(u'1'));
    QCOMPARE(marc.GetFieldData(0), QString());
    // Synthesizing again must reproduce the first text exactly, with the indicators kept and no
    // data.
    marc.Synthesize(false, false);
    QCOMPARE(marc.Marc(), first);
}

void TestMarcIso2709::rewriteIsIdentical_data() {
    QTest::addColumn<int>("unit");
    QTest::newRow("GBK") << int(TcAnsi);
    QTest::newRow("UTF-16") << int(TcUnicode);
    QTest::newRow("UTF-8") << int(TcUtf8);
}

void TestMarcIso2709::rewriteIsIdentical() {
    QFETCH(int, unit);
    TMarc marc;
    marc.SetMarcCode(TMarcCode(unit));
    fillChineseBook(marc, 7);
    // After Synthesize(true, true), reading the text and writing it again must give the same text
    // in each unit.
    marc.Synthesize(true, true);
    const QString first = marc.Marc();
    QVERIFY(!first.isEmpty());
    TMarc again;
    again.SetMarc(first);
    QCOMPARE(again.WriteIso2709(), first);
}

void TestMarcIso2709::gbkMatchesConverter() {
    // Every BMP character alone, and text around the characters that need the converter itself.
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    // Each BMP character is encoded alone; surrogate code points are skipped because alone they
    // are not characters.
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c)) {
            continue;
        }
        const QChar ch{char16_t(c)};
        const QByteArray expected = encoder.encode(QStringView(&ch, 1));
        QCOMPARE(toGbk(QStringView(&ch, 1)), expected);
        QCOMPARE(gbkLength(QStringView(&ch, 1)), expected.size());
    }
    const QString mixed =
        QStringLiteral("a红") + QString::fromUcs4(U"\U00020000") + QChar(0xDC00) + QStringLiteral("b");
    QCOMPARE(toGbk(mixed), QByteArray(encoder.encode(mixed)));

    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    // Every lead byte from 0x80 with every trail byte from 0x30 is tried, wrapped in ASCII, so any
    // effect on the neighbouring characters is compared too.
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x30; trail <= 0xFF; ++trail) {
            const QByteArray bytes = QByteArray("x") + char(lead) + char(trail) + "y";
            QCOMPARE(fromGbk(bytes), QString(decoder.decode(bytes)));
        }
    }
    // Short odd inputs, including a lead byte with nothing after it.
    for (const QByteArray& bytes : {QByteArray("ab\xba"), QByteArray("\x80\xff"), QByteArray("\xba\xec\xc2")}) {
        QCOMPARE(fromGbk(bytes), QString(decoder.decode(bytes)));
    }
}

// The decoders and encoders that write into a caller's buffer give the converters' result, or
// leave the case to them.
void TestMarcIso2709::bufferCodecsMatchConverters() {
    QStringEncoder gbkEncoder("GBK", QStringConverter::Flag::Stateless);
    QStringEncoder utf8Encoder(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // Eight bytes hold any single BMP character in either encoding, and the six UTF-8 bytes of
    // "a", the pair and "b".
    QByteArray buffer(8, '\0');
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c)) {
            continue;
        }
        const QChar ch{char16_t(c)};
        bool terminator = false;
        const qsizetype gbk = toGbkInto(QStringView(&ch, 1), buffer.data(), &terminator);
        QCOMPARE(buffer.left(gbk), QByteArray(gbkEncoder.encode(QStringView(&ch, 1))));
        // The terminator flag must be raised for U+001D and U+001E and for no other character.
        QCOMPARE(terminator, c == 0x1D || c == 0x1E);
        const qsizetype utf8 = toUtf8Into(QStringView(&ch, 1), buffer.data(), &terminator);
        QCOMPARE(buffer.left(utf8), QByteArray(utf8Encoder.encode(QStringView(&ch, 1))));
    }
    bool terminator = false;
    const QString pair = QStringLiteral("a") + QString::fromUcs4(U"\U00020000") + QStringLiteral("b");
    const qsizetype pairBytes = toUtf8Into(pair, buffer.data(), &terminator);
    QCOMPARE(buffer.left(pairBytes), pair.toUtf8());
    // toGbkInto refuses a surrogate pair with -1, leaving it to the converter, while toUtf8Into
    // encodes the pair.
    QCOMPARE(toGbkInto(pair, buffer.data(), &terminator), -1);
    for (const QString& lone :
         QStringList{QString(QChar(0xDC00)), QStringLiteral("a") + QChar(0xD800), QString(QChar(0xD800)) + u'b'}) {
        // A lone surrogate at the start, at the end or before a letter makes toUtf8Into return -1.
        QCOMPARE(toUtf8Into(lone, buffer.data(), &terminator), -1);
    }

    // Every two-byte GBK sequence, and UTF-8 of every kind with its faults.
    QString text(8, Qt::Uninitialized);
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x30; trail <= 0xFF; ++trail) {
            const QByteArray bytes = QByteArray("x") + char(lead) + char(trail) + "y";
            const qsizetype length = fromGbkInto(bytes, text.data());
            // A result of -1 means fromGbkInto left these bytes to the converter, so only results
            // it did produce are compared.
            if (length >= 0) {
                QCOMPARE(QStringView(text).left(length), fromGbk(bytes));
            }
        }
    }
    // A lead byte at the very end is refused.
    QCOMPARE(fromGbkInto("ab\xba", text.data()), -1);
    // Valid and faulty sequences; the expected outcome of each is not listed but worked out from a
    // QString round trip below.
    const QList<QByteArray> utf8{"plain",
                                 "caf\xC3\xA9",
                                 "\xE4\xB8\xAD\xE6\x96\x87",
                                 "\xF0\xA0\x80\x80!",
                                 "a\xEF\xBB\xBF"
                                 "b",
                                 "\xEF\xBB\xBF"
                                 "bom",
                                 "\xC3",
                                 "\xED\xA0\x80",
                                 "\xE0\x80\x80",
                                 "\xF4\x90\x80\x80",
                                 "\xC0\xAF",
                                 "\xFF"};
    for (const QByteArray& bytes : utf8) {
        const qsizetype length = fromUtf8Into(bytes, text.data());
        if (length >= 0) {
            QCOMPARE(QStringView(text).left(length), QString::fromUtf8(bytes));
        }
        // Only well-formed text without a leading byte order mark is decoded here.
        QCOMPARE(length >= 0, QString::fromUtf8(bytes).toUtf8() == bytes && !bytes.startsWith("\xEF\xBB\xBF"));
    }
}

void TestMarcIso2709::bytesWriterMatchesText_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("extra"); // added to 330 $a
    QTest::newRow("GBK") << int(TcAnsi) << QString();
    QTest::newRow("UTF-8") << int(TcUtf8) << QString();
    QTest::newRow("UTF-16") << int(TcUnicode) << QString();
    // Rows with characters GBK cannot hold, or with surrogates, check that the byte writer and the
    // text writer still agree.
    QTest::newRow("GBK, characters it cannot hold") << int(TcAnsi) << QStringLiteral("€ก\u00AD");
    QTest::newRow("GBK, a pair") << int(TcAnsi) << QString::fromUcs4(U"\U00020000");
    QTest::newRow("UTF-8, a pair") << int(TcUtf8) << QString::fromUcs4(U"\U00020000");
    QTest::newRow("UTF-8, a lone surrogate") << int(TcUtf8) << QString(QChar(0xDC00));
}

void TestMarcIso2709::bytesWriterMatchesText() {
    QFETCH(int, unit);
    QFETCH(QString, extra);
    const TMarcCode code = TMarcCode(unit);
    TMarc marc;
    marc.SetMarcCode(code);
    fillChineseBook(marc, 4);
    // The extra characters are appended to the existing 330 $a value.
    marc.UpdateSubField(QStringLiteral("330"), u'a',
                        marc.GetSubFieldData(QStringLiteral("330"), QStringLiteral("a")).value(0) + extra);
    // A 9xx field with Clear9xx on makes both writers handle it through the same Synthesize path.
    marc.SetClear9xx(true);
    marc.AddFieldByData(QStringLiteral("905"), sf(QStringLiteral("$aNLC")));
    QByteArray out("kept");
    QVERIFY(marc.AppendIso2709Bytes(out));
    QVERIFY(marc.LastError().isEmpty());
    // The bytes are appended after what the buffer already held, and they equal the text writer's
    // output converted to the unit's bytes.
    QCOMPARE(out, "kept" + toUnitBytes(marc.WriteIso2709(), code));
}

void TestMarcIso2709::bytesWriterRefusesAsTextDoes_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("data");
    QTest::newRow("a terminator in a field")
        << int(TcAnsi) << QStringLiteral("300") << sf(QStringLiteral("$aa") + QChar(0x1E) + u'b');
    // 3400 characters of three UTF-8 bytes each are 10200 bytes, past 9999.
    QTest::newRow("a field too long") << int(TcUtf8) << QStringLiteral("330")
                                      << sf(QStringLiteral("$a") + QStringLiteral("中").repeated(3400));
    // An empty data value selects twenty 3000-character fields. Each fits at 6005 GBK units, but
    // together they pass 99999.
    QTest::newRow("a record too long") << int(TcAnsi) << QStringLiteral("330") << QString();
    QTest::newRow("a tag of four letters") << int(TcUtf8) << QStringLiteral("3300") << sf(QStringLiteral("$ab"));
    // A terminator that follows a lone surrogate must still be found and refused.
    QTest::newRow("a terminator after a lone surrogate")
        << int(TcUtf8) << QStringLiteral("300") << sf(QStringLiteral("$a") + QChar(0xDC00) + QChar(0x1D) + u'b');
}

void TestMarcIso2709::bytesWriterRefusesAsTextDoes() {
    QFETCH(int, unit);
    QFETCH(QString, tag);
    QFETCH(QString, data);
    TMarc marc;
    marc.SetMarcCode(TMarcCode(unit));
    fillChineseBook(marc, 5);
    if (data.isEmpty()) {
        for (int i = 0; i < 20; ++i) {
            marc.AddFieldByData(tag, sf(QStringLiteral("$a") + QStringLiteral("长").repeated(3000)));
        }
    } else {
        marc.AddFieldByData(tag, data);
    }
    QByteArray out("kept");
    // On refusal the buffer keeps only what it held before, and the text writer then fails with
    // the same LastError.
    QVERIFY(!marc.AppendIso2709Bytes(out));
    QCOMPARE(out, QByteArray("kept"));
    const QString error = marc.LastError();
    QVERIFY(!error.isEmpty());
    QVERIFY(marc.WriteIso2709().isEmpty());
    QCOMPARE(error, marc.LastError());
}

void TestMarcIso2709::cutterMatchesByteCuts_data() {
    QTest::addColumn<int>("unit");
    QTest::newRow("GBK") << int(TcAnsi);
    QTest::newRow("UTF-8") << int(TcUtf8);
    QTest::newRow("UTF-16") << int(TcUnicode);
}

void TestMarcIso2709::cutterMatchesByteCuts() {
    QFETCH(int, unit);
    const TMarcCode code = TMarcCode(unit);
    // Characters of every width: ASCII, Latin, CJK, GBK symbols, one GBK cannot hold, one it drops,
    // a surrogate pair and lone surrogates.
    const QList<QChar> alphabet{QChar(u'a'),   QChar(0x1F),   QChar(0xE9),   QChar(0x4E2D), QChar(0x3000),
                                QChar(0xFF0C), QChar(0x20AC), QChar(0x0E01), QChar(0x00AD), QChar(0xDC00)};
    // A fixed seed makes every run probe the same texts.
    QRandomGenerator random(20240315);
    for (int round = 0; round < 300; ++round) {
        QString text;
        // Texts are 1 to 29 characters long.
        const int size = int(random.bounded(1, 30));
        for (int i = 0; i < size; ++i) {
            // About one character in twelve is a surrogate pair.
            if (random.bounded(12) == 0) {
                text += QString::fromUcs4(U"\U00020000");
            } else if (round < 250 || i + 1 < size) {
                text += alphabet.at(int(random.bounded(alphabet.size() - 1)));
            } else {
                text += alphabet.last();
            }
        }
        const QByteArray bytes = toUnitBytes(text, code);
        const TUnitCutter cutter(text, code);
        // A UTF-16 cutter counts QChars; the other units count encoded bytes.
        QCOMPARE(cutter.unitCount(), code == TcUnicode ? text.size() : qsizetype(bytes.size()));
        QCOMPARE(unitLength(text, code), cutter.unitCount());
        for (int probe = 0; probe < 10; ++probe) {
            // bounded(n + 2) gives 0 to n + 1, so starts and lengths reach one past the end.
            const qsizetype start = random.bounded(int(cutter.unitCount()) + 2);
            const qsizetype length = random.bounded(int(cutter.unitCount()) + 2);
            // Each UTF-16 unit is two bytes in the byte array.
            const qsizetype width = code == TcUnicode ? 2 : 1;
            // A start at or past the end gives an empty slice.
            const QByteArray slice =
                start * width < bytes.size() ? bytes.mid(start * width, length * width) : QByteArray();
            // Characters the unit cannot hold stay as they are where the cut falls between characters.
            const QString cut = cutter.cut(start, length);
            if (cut != fromUnitBytes(slice, code)) {
                QCOMPARE(toUnitBytes(cut, code), slice);
            }
        }
    }
}

void TestMarcIso2709::isoReaderSplitsFiles() {
    TMarc gbk;
    gbk.SetMarcCode(TcAnsi);
    fillChineseBook(gbk, 1);
    TMarc utf8;
    utf8.SetMarcCode(TcUtf8);
    fillChineseBook(utf8, 2);
    TMarc ascii;
    fillWesternBook(ascii);
    ascii.DelField(QStringLiteral("245"));

    // GBK and UTF-8 records mixed in one file, CR LF after each, the last without its terminator.
    QByteArray file = toGbk(gbk.WriteIso2709()) + "\r\n" + utf8.WriteIso2709().toUtf8() + "\r\n";
    // Latin-1 gives the same bytes as the text, since this record is ASCII.
    QByteArray last = ascii.WriteIso2709().toLatin1();
    // Removes the final U+001D record terminator.
    last.chop(1);
    file += last;

    TIsoReader reader(file);
    QString text;
    TMarcCode unit = TcUnicode;
    QStringList ids;
    QList<TMarcCode> units;
    // next returns each record's text and the unit it detected; the unit is passed to SetMarcCode
    // before reading.
    while (reader.next(&text, &unit)) {
        TMarc marc;
        marc.SetMarcCode(unit);
        marc.SetMarc(text);
        ids << marc.MarcID() + u'/' + QString::number(marc.FieldsCount());
        units << marc.MarcCode();
    }
    // Serials 1 and 2 give 01001 and 01002 with all 13 fields. The western record without 245
    // keeps 6 of its 7 fields.
    QCOMPARE(ids, (QStringList{QStringLiteral("01001/13"), QStringLiteral("01002/13"), QStringLiteral("ocm12345/6")}));
    // The ASCII record is reported as GBK.
    QCOMPARE(units, (QList<TMarcCode>{TcAnsi, TcUtf8, TcAnsi}));

    // A UTF-16 file with its byte order mark.
    TMarc wide;
    fillChineseBook(wide, 3);
    const QString wideText = wide.WriteIso2709();
    // FF FE marks little-endian UTF-16. The record is appended as the QString's raw 16-bit units
    // in the machine's byte order.
    QByteArray utf16("\xff\xfe", 2);
    utf16 += QByteArray(reinterpret_cast<const char*>(wideText.utf16()), wideText.size() * 2);
    // The CR LF between the two copies is written as 16-bit units too.
    utf16 += QByteArray("\r\0\n\0", 4);
    utf16 += QByteArray(reinterpret_cast<const char*>(wideText.utf16()), wideText.size() * 2);
    TIsoReader wideReader(utf16);
    int count = 0;
    while (wideReader.next(&text, &unit)) {
        TMarc marc;
        marc.SetMarc(text);
        QCOMPARE(marc.MarcCode(), TcUnicode);
        QCOMPARE(fieldLines(marc), fieldLines(wide));
        ++count;
    }
    // Both copies come out, each read as UTF-16 with the same fields.
    QCOMPARE(count, 2);
}

void TestMarcIso2709::roundTripAgainstYaz_data() {
    QTest::addColumn<int>("unit");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("CNMARC in GBK") << int(TcAnsi) << true;
    QTest::newRow("CNMARC in UTF-8") << int(TcUtf8) << true;
    QTest::newRow("USMARC in UTF-8") << int(TcUtf8) << false;
}

void TestMarcIso2709::roundTripAgainstYaz() {
    // Without the yaz-marcdump tool, the comparison is skipped rather than failed.
    if (marctest::yazMarcdump().isEmpty()) {
        QSKIP("yaz-marcdump is not installed (Debian package yaz): nothing to compare with");
    }
    QFETCH(int, unit);
    QFETCH(bool, chinese);
    const TMarcCode code = TMarcCode(unit);

    QByteArray file;
    QString ours;
    for (int serial = 1; serial <= 3; ++serial) {
        TMarc marc;
        marc.SetMarcCode(code);
        if (chinese) {
            fillChineseBook(marc, serial);
        } else {
            fillWesternBook(marc);
        }
        // Each record is synthesized, and the three are joined in the unit's encoding to form one
        // file.
        marc.Synthesize(true, false);
        const QString text = marc.Marc();
        file += code == TcAnsi ? toGbk(text) : text.toUtf8();
        // The expected dump is DumpRecordLines for each record, joined in the same order.
        ours += DumpRecordLines(marc);
    }
    // A null result means the tool did not run; otherwise its output is decoded in the file's
    // encoding before comparing.
    const QByteArray yaz = marctest::yazDump(file);
    QVERIFY2(!yaz.isNull(), "yaz-marcdump did not run");
    const QString yazText = code == TcAnsi ? fromGbk(yaz) : QString::fromUtf8(yaz);
    QCOMPARE(yazText, ours);
}

QTEST_GUILESS_MAIN(TestMarcIso2709)
#include "tst_marc_iso2709.moc"
