/*
 * Exercises TMarc, the in-memory MARC record, through its public calls only: building fields from
 * text with sf, editing and deleting fields and subfields by tag or by index, synthesizing the
 * record into its exchange text and reading it back, and switching between the CNMARC and USMARC
 * dialects. Several tests depend on call order. Synthesize must run before Marc(), MarcLen() or
 * Address() carry anything. ChangeMarcCategory works from the last synthesized text, not from
 * fields added afterwards. The tags helper turns a record into its list of tag names for compact
 * comparisons.
 */
#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/tmarc.h"

#include <QDateTime>
#include <QTest>

using namespace catalix::marc;

namespace {

// Lets tests write subfields as "$a..." by replacing every '$' with SubFieldDelimiter, so a
// literal dollar sign cannot appear in data built this way. The argument is taken by value because
// QString::replace edits in place.
QString sf(QString text) {
    return text.replace(QLatin1Char('$'), SubFieldDelimiter);
}

// Field names in record order, so one comparison checks which fields exist, their order and their
// duplicates.
QStringList tags(const TMarc& marc) {
    QStringList list;
    for (const auto& field : marc.Fields()) {
        list << field->Name;
    }
    return list;
}

} // namespace

class TestMarcRecord : public QObject {
    Q_OBJECT

private slots:
    void newRecordDefaults();
    void controlFields_data();
    void controlFields();
    void addFieldByDataIndicators();
    void addNewMarc_data();
    void addNewMarc();
    void addNewMarcUnknownKeepsLeader();
    void addSubFieldVariants();
    void getSubFieldData_data();
    void getSubFieldData();
    void delSubFieldByTagRemovesEmptiedField();
    void delSubFieldByIndexKeepsField();
    void updateAndDeleteFields();
    void isExistsField();
    void stableFieldSort();
    void synthesizeReadsBack();
    void synthesizeFailureKeepsFields();
    void changeCategoryRereadsLastRecord();
    void displayNames();
    void outOfRangeIndexesAreIgnored();
};

// A default-constructed record is an empty CNMARC record in Unicode with no synthesized text. The
// verifier table is compared by address, so the record must refer to the shared CNMARC table
// itself.
void TestMarcRecord::newRecordDefaults() {
    TMarc marc;
    QCOMPARE(marc.MarcType(), mcCNMarc);
    QCOMPARE(marc.MarcCode(), TcUnicode);
    QCOMPARE(marc.wxlx(), NwCnBook);
    QCOMPARE(marc.FieldsCount(), 0);
    QVERIFY(!marc.Clear9xx());
    QVERIFY(marc.Marc().isEmpty());
    QCOMPARE(&marc.Verifiers(), &CnMarcVerifiers());
}

// Each row asks whether a tag is a control field in one dialect. CNMARC rows expect 001, 002, 009
// and LDR to be control, but not 000 or 010. USMARC rows expect 008 and LDR to be control, while
// 002, 004 and 009 are data fields. The unknown dialect has no control fields, and the match is
// case-sensitive, so "ldr" is not the leader.
void TestMarcRecord::controlFields_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("control");

    // clang-format off
    QTest::newRow("CN 001")        << int(mcCNMarc)  << QStringLiteral("001") << true;
    QTest::newRow("CN 002")        << int(mcCNMarc)  << QStringLiteral("002") << true;
    QTest::newRow("CN 009")        << int(mcCNMarc)  << QStringLiteral("009") << true;
    QTest::newRow("CN LDR")        << int(mcCNMarc)  << QStringLiteral("LDR") << true;
    QTest::newRow("CN 010")        << int(mcCNMarc)  << QStringLiteral("010") << false;
    QTest::newRow("CN 000")        << int(mcCNMarc)  << QStringLiteral("000") << false;
    QTest::newRow("US 002 data")   << int(mcUSMarc)  << QStringLiteral("002") << false;
    QTest::newRow("US 004 data")   << int(mcUSMarc)  << QStringLiteral("004") << false;
    QTest::newRow("US 008")        << int(mcUSMarc)  << QStringLiteral("008") << true;
    QTest::newRow("US 009 data")   << int(mcUSMarc)  << QStringLiteral("009") << false;
    QTest::newRow("US LDR")        << int(mcUSMarc)  << QStringLiteral("LDR") << true;
    QTest::newRow("unknown 001")   << int(mcUnKnown) << QStringLiteral("001") << false;
    QTest::newRow("unknown LDR")   << int(mcUnKnown) << QStringLiteral("LDR") << false;
    QTest::newRow("lower-case ldr") << int(mcCNMarc) << QStringLiteral("ldr") << false;
    // clang-format on
}

void TestMarcRecord::controlFields() {
    QFETCH(int, category);
    QFETCH(QString, tag);
    QFETCH(bool, control);
    QCOMPARE(TMarc::IsCtrlField(tag, TMarcCategory(category)), control);
}

// Indicators passed for a control field are discarded: 001 gets blanks although '1' and '0' were
// given, while the data field 200 keeps them and its one subfield.
void TestMarcRecord::addFieldByDataIndicators() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("001"), QStringLiteral("0123"), u'1', u'0');
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a书名")), u'1', u'0');
    QCOMPARE(marc.GetField(0)->Indicator1, QChar(u' '));
    QCOMPARE(marc.GetField(0)->Indicator2, QChar(u' '));
    QVERIFY(marc.GetField(0)->IsControl());
    QCOMPARE(marc.GetField(1)->Indicator1, QChar(u'1'));
    QCOMPARE(marc.GetField(1)->Indicator2, QChar(u'0'));
    QCOMPARE(marc.GetField(1)->SubFieldsCount(), 1);
}

// The USMARC row sets an id and expects it back as 001. The CNMARC row leaves the id empty and
// expects the time as hhmmss in 001.
void TestMarcRecord::addNewMarc_data() {
    QTest::addColumn<int>("category");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("leader");
    QTest::addColumn<QString>("field001");

    // clang-format off
    QTest::newRow("CNMARC, time as 001") << int(mcCNMarc) << QString()              << QStringLiteral("00423nam0 2200229   450 ") << QStringLiteral("090502");
    QTest::newRow("USMARC, control no.") << int(mcUSMarc) << QStringLiteral("ocm1") << QStringLiteral("00357cam  2200205 a 4500") << QStringLiteral("ocm1");
    // clang-format on
}

// The 200 field added first must be gone afterwards. The timestamp 2024-03-15 09:05:02 becomes 005
// as yyyyMMddhhmmss with ".0" appended, giving "20240315090502.0", and the verifier table follows
// the new category.
void TestMarcRecord::addNewMarc() {
    QFETCH(int, category);
    QFETCH(QString, id);
    QFETCH(QString, leader);
    QFETCH(QString, field001);
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$aold")));
    marc.SetMarcID(id);
    marc.AddNewMarc(TMarcCategory(category), QDateTime(QDate(2024, 3, 15), QTime(9, 5, 2)));
    QCOMPARE(marc.LDR(), leader);
    QCOMPARE(tags(marc), (QStringList{QStringLiteral("001"), QStringLiteral("005")}));
    QCOMPARE(marc.GetFieldData(0), field001);
    QCOMPARE(marc.GetFieldData(1), QStringLiteral("20240315090502.0"));
    QCOMPARE(marc.MarcType(), TMarcCategory(category));
    QCOMPARE(&marc.Verifiers(), category == mcUSMarc ? &UsMarcVerifiers() : &CnMarcVerifiers());
}

// With an unknown category AddNewMarc still drops every field, but it leaves the leader untouched
// and the type becomes mcUnKnown.
void TestMarcRecord::addNewMarcUnknownKeepsLeader() {
    TMarc marc;
    marc.SetLDR(QStringLiteral("01234xxxx"));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$aold")));
    marc.AddNewMarc(mcUnKnown);
    QCOMPARE(marc.FieldsCount(), 0);
    QCOMPARE(marc.LDR(), QStringLiteral("01234xxxx"));
    QCOMPARE(marc.MarcType(), mcUnKnown);
}

// The two-argument AddSubField appends to the last field and does nothing on an empty record. The
// long form with false adds to the fields of that tag, creating one when none exists. With true it
// starts a new field with the given indicators.
void TestMarcRecord::addSubFieldVariants() {
    TMarc marc;
    marc.AddSubField(QStringLiteral("a"), QStringLiteral("nowhere")); // empty list: nothing happens
    QCOMPARE(marc.FieldsCount(), 0);

    marc.AddSubField(QStringLiteral("701"), QStringLiteral("a"), QStringLiteral("张三"), false, u' ', u'0');
    marc.AddSubField(QStringLiteral("701"), QStringLiteral("a"), QStringLiteral("李四"), true, u' ', u'1');
    // Traced: false here appends $4 to both 701 fields, so each gets "$4著". The later "$blast"
    // lands only on the last field.
    marc.AddSubField(QStringLiteral("701"), QStringLiteral("4"), QStringLiteral("著"), false);
    marc.AddSubField(QStringLiteral("b"), QStringLiteral("last"));
    QCOMPARE(marc.FieldsCount(), 2);
    QCOMPARE(marc.GetFieldData(0), sf(QStringLiteral("$a张三$4著")));
    QCOMPARE(marc.GetFieldData(1), sf(QStringLiteral("$a李四$4著$blast")));
    QCOMPARE(marc.GetField(1)->Indicator2, QChar(u'1'));
}

// GetSubFieldData collects the code's values from every field with the tag, and it trims both the
// values and the tag. When nothing matches, or the tag or code is empty, it returns a list holding
// one null string, not an empty list.
void TestMarcRecord::getSubFieldData_data() {
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("values");

    // clang-format off
    QTest::newRow("every field with the tag") << QStringLiteral("606")   << QStringLiteral("a") << QStringList{QStringLiteral("小说"), QStringLiteral("长篇")};
    QTest::newRow("values trimmed")           << QStringLiteral("200")   << QStringLiteral("a") << QStringList{QStringLiteral("红楼梦")};
    QTest::newRow("tag trimmed")              << QStringLiteral(" 200 ") << QStringLiteral("a") << QStringList{QStringLiteral("红楼梦")};
    QTest::newRow("absent tag")               << QStringLiteral("330")   << QStringLiteral("a") << QStringList{QString()};
    QTest::newRow("absent code")              << QStringLiteral("200")   << QStringLiteral("z") << QStringList{QString()};
    QTest::newRow("empty tag")                << QStringLiteral("  ")    << QStringLiteral("a") << QStringList{QString()};
    QTest::newRow("empty code")               << QStringLiteral("200")   << QString()           << QStringList{QString()};
    // clang-format on
}

void TestMarcRecord::getSubFieldData() {
    QFETCH(QString, tag);
    QFETCH(QString, code);
    QFETCH(QStringList, values);
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a红楼梦")));
    // Values set straight on the field keep their blank and tab, so the "values trimmed" row shows
    // the trimming happens on the way out.
    marc.GetField(0)->UptSubField(u'a', QStringLiteral(" 红楼梦\t")); // values set directly are not trimmed
    marc.AddFieldByData(QStringLiteral("606"), sf(QStringLiteral("$a小说")));
    marc.AddFieldByData(QStringLiteral("606"), sf(QStringLiteral("$a长篇")));
    QCOMPARE(marc.GetSubFieldData(tag, code), values);
}

// Deleting a subfield by tag affects every 701 field. The field left with no subfields is removed,
// while the other keeps "$a王".
void TestMarcRecord::delSubFieldByTagRemovesEmptiedField() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("701"), sf(QStringLiteral("$9pinyin")));
    marc.AddFieldByData(QStringLiteral("701"), sf(QStringLiteral("$a王$9wang")));
    marc.DelSubField(QStringLiteral("701"), u'9');
    QCOMPARE(marc.FieldsCount(), 1);
    QCOMPARE(marc.GetFieldData(0), sf(QStringLiteral("$a王")));
}

// By index, the emptied field stays with empty data. Passing 0 as the second argument drops "$ax",
// the first subfield.
void TestMarcRecord::delSubFieldByIndexKeepsField() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("701"), sf(QStringLiteral("$9pinyin")));
    marc.DelSubField(0, u'9');
    QCOMPARE(marc.FieldsCount(), 1);
    QCOMPARE(marc.GetFieldData(0), QString());
    marc.AddFieldByData(QStringLiteral("702"), sf(QStringLiteral("$ax$by")));
    marc.DelSubField(1, 0);
    QCOMPARE(marc.GetFieldData(1), sf(QStringLiteral("$by")));
}

// Index 1 is the 690 field and index 2 the second 606, so the final 606 list shows Y from the
// by-tag subfield update and Z from the by-index one. DelField by tag then removes both 606
// fields, and an absent tag again yields one null string.
void TestMarcRecord::updateAndDeleteFields() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("606"), sf(QStringLiteral("$a1")));
    marc.AddFieldByData(QStringLiteral("690"), sf(QStringLiteral("$aI2")));
    marc.AddFieldByData(QStringLiteral("606"), sf(QStringLiteral("$a2")));
    marc.UpdateField(QStringLiteral("606"), sf(QStringLiteral("$aX")));
    marc.UpdateField(1, sf(QStringLiteral("$aI247.5")));
    marc.UpdateSubField(QStringLiteral("606"), u'a', QStringLiteral("Y"));
    marc.UpdateSubField(2, 0, QStringLiteral("Z"));
    QCOMPARE(marc.GetFieldData(QStringLiteral("606")),
             (QStringList{sf(QStringLiteral("$aY")), sf(QStringLiteral("$aZ"))}));
    QCOMPARE(marc.GetFieldData(QStringLiteral("690")), QStringList{sf(QStringLiteral("$aI247.5"))});
    marc.DelField(QStringLiteral("606"));
    QCOMPARE(tags(marc), QStringList{QStringLiteral("690")});
    marc.DelField(0);
    QCOMPARE(marc.FieldsCount(), 0);
    QCOMPARE(marc.GetFieldData(QStringLiteral("606")), QStringList{QString()});
}

// A blank code asks only whether the tag exists. Any other code is looked up across all fields
// with the tag, so 'f' is found in the second 200.
void TestMarcRecord::isExistsField() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$a题名")));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$f作者")));
    QVERIFY(marc.IsExistsField(QStringLiteral("200"), u' '));
    QVERIFY(marc.IsExistsField(QStringLiteral("200"), u'f'));
    QVERIFY(!marc.IsExistsField(QStringLiteral("200"), u'g'));
    QVERIFY(!marc.IsExistsField(QStringLiteral("210"), u' '));
}

// With true as first argument, Synthesize leaves the fields sorted by tag. Equal tags keep
// insertion order, checked by "first" coming before "second".
void TestMarcRecord::stableFieldSort() {
    TMarc marc;
    marc.SetMarcCode(TcAnsi);
    marc.AddFieldByData(QStringLiteral("690"), sf(QStringLiteral("$aI247")));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$afirst")));
    marc.AddFieldByData(QStringLiteral("010"), sf(QStringLiteral("$a978")));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$asecond")));
    marc.Synthesize(true, false);
    QCOMPARE(tags(marc),
             (QStringList{QStringLiteral("010"), QStringLiteral("200"), QStringLiteral("200"), QStringLiteral("690")}));
    QCOMPARE(marc.GetSubFieldData(QStringLiteral("200"), QStringLiteral("a")),
             (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

// Traced after Synthesize(false, true): fields 001, 005 and 200 give three 12-character directory
// entries, 36 in all. The 200 data comes back with $a before $f and its blanks trimmed. MarcLen
// equals the GBK byte length under the ANSI code, and MarcID equals the 001 content.
void TestMarcRecord::synthesizeReadsBack() {
    TMarc marc;
    marc.SetMarcCode(TcAnsi);
    marc.AddNewMarc(mcCNMarc);
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$f作者$a  题名 ")), u'1');
    marc.Synthesize(false, true);
    QVERIFY(!marc.Marc().isEmpty());
    QCOMPARE(marc.MarcLen(), int(gbkLength(marc.Marc())));
    QCOMPARE(marc.MarcCode(), TcAnsi);
    QCOMPARE(marc.GetFieldData(QStringLiteral("200")), QStringList{sf(QStringLiteral("$a题名$f作者"))});
    QCOMPARE(marc.MarcID(), marc.GetFieldData(0));
    QCOMPARE(marc.Address().size(), 3 * 12);
}

// A field of over 10000 characters makes Synthesize leave Marc empty and set LastError, while the
// field list stays as it was.
void TestMarcRecord::synthesizeFailureKeepsFields() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("330"), sf(QStringLiteral("$a")) + QString(10000, u'x'));
    marc.Synthesize(false, false);
    QVERIFY(marc.Marc().isEmpty());
    QVERIFY(!marc.LastError().isEmpty());
    QCOMPARE(marc.FieldsCount(), 1);
}

// 002 is a control field under CNMARC, so after synthesis field 0 is control.
void TestMarcRecord::changeCategoryRereadsLastRecord() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("002"), QStringLiteral("12ab"));
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$aT")), u'1');
    marc.Synthesize(false, false);
    QCOMPARE(marc.MarcType(), mcCNMarc);
    QVERIFY(marc.GetField(0)->IsControl());

    // 900 is added after the last synthesis. ChangeMarcCategory reads back the synthesized text,
    // so 900 is lost and only 002 and 200 remain.
    marc.AddFieldByData(QStringLiteral("900"), sf(QStringLiteral("$anot read yet")));
    marc.ChangeMarcCategory(mcUSMarc);
    QCOMPARE(marc.MarcType(), mcUSMarc);
    QCOMPARE(&marc.Verifiers(), &UsMarcVerifiers());
    QCOMPARE(tags(marc), (QStringList{QStringLiteral("002"), QStringLiteral("200")}));
    // As a data field without subfields "12ab" is content, with blank indicators.
    QVERIFY(!marc.GetField(0)->IsControl());
    QCOMPARE(marc.GetField(0)->Indicator1, QChar(u' '));
    QCOMPARE(marc.GetFieldData(0), QStringLiteral("12ab"));

    // Switching to an unknown category leaves the USMARC table in place rather than going back to
    // CNMARC.
    marc.ChangeMarcCategory(mcUnKnown);
    QCOMPARE(&marc.Verifiers(), &UsMarcVerifiers());
}

// Display names come from the current verifier table. 999 is not in it and gets the
// non-standard-field text, and 245 is not in the CNMARC table, so its index is -1. GetVerifier
// returns the given fallback for an out-of-range index.
void TestMarcRecord::displayNames() {
    TMarc marc;
    QCOMPARE(marc.GetFieldDsp(QStringLiteral("010")), QStringLiteral("国际标准书号"));
    QCOMPARE(marc.GetFieldDsp(QStringLiteral("999")), QStringLiteral("非标准字段"));
    QCOMPARE(marc.GetVerifierIndex(QStringLiteral("LDR")), 0);
    QCOMPARE(marc.GetVerifierIndex(QStringLiteral("245")), -1);
    TVerifier fallback;
    fallback.Name = QStringLiteral("keep");
    QCOMPARE(marc.GetVerifier(500, fallback).Name, QStringLiteral("keep"));
    // Index 3 of the CNMARC table is 010, a fixed row position this test relies on.
    QCOMPARE(marc.GetVerifier(3, fallback).Name, QStringLiteral("010"));

    TField field;
    field.Name = QStringLiteral("200");
    // SetFieldDsp fills ChineseName from the table. For an unknown tag, ChineseName and Dsp both
    // get the same fallback text.
    marc.SetFieldDsp(field);
    QCOMPARE(field.ChineseName, QStringLiteral("题名与责任说明"));
    field.Name = QStringLiteral("999");
    marc.SetFieldDsp(field);
    QCOMPARE(field.ChineseName, QStringLiteral("非标准字段"));
    QCOMPARE(field.Dsp, QStringLiteral("非标准字段"));
}

// The index-based calls below use indexes outside the single field and change nothing. GetField
// returns nullptr for them, and the one real field keeps its data.
void TestMarcRecord::outOfRangeIndexesAreIgnored() {
    TMarc marc;
    marc.AddFieldByData(QStringLiteral("200"), sf(QStringLiteral("$ax")));
    QVERIFY(marc.GetField(1) == nullptr);
    QVERIFY(marc.GetField(-1) == nullptr);
    marc.DelField(3);
    marc.UpdateField(7, QStringLiteral("x"));
    marc.UpdateSubField(0, 9, QStringLiteral("x"));
    marc.DelSubField(4, u'a');
    QCOMPARE(marc.GetFieldData(2), QString());
    QCOMPARE(marc.GetFieldData(0), sf(QStringLiteral("$ax")));
}

QTEST_GUILESS_MAIN(TestMarcRecord)
#include "tst_marc_record.moc"
