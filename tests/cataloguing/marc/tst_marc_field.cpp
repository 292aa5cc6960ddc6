/*
 * Checks how TField turns delimited subfield text into coded subfields and back. SetData splits
 * the text and trims each value, and Data rebuilds the text from the subfields. The edit calls
 * (add, delete, update, exchange, sort) change the subfields, and Data then shows the change.
 * Control fields and text without any delimiter pass through unsplit, and the free function
 * TrimBlanks is checked on its own. Expected texts write the delimiter as '$' and go through sf,
 * so the rows stay readable.
 */
#include "cataloguing/marc/tfield.h"

#include <QTest>

using namespace catalix::marc;

namespace {

// Readable subfield text: "$" stands for the delimiter U+001F.
QString sf(QString text) {
    // The parameter is taken by value, so replace works on a copy. Every '$' becomes a delimiter,
    // so text passed through sf cannot keep a literal dollar sign.
    return text.replace(QLatin1Char('$'), SubFieldDelimiter);
}

// Flattens the parsed subfields into name=data pairs joined by '|'. For example, "$ax$by" gives
// "a=x|b=y", and a subfield with no code and no value still shows as "=".
QString codes(const TField& field) {
    QStringList list;
    for (const auto& sub : field.SubFields()) {
        list << sub->Name + u'=' + sub->Data;
    }
    return list.join(u'|');
}

} // namespace

class TestMarcField : public QObject {
    Q_OBJECT

private slots:
    void splitAndJoin_data();
    void splitAndJoin();
    void textWithoutDelimiterKeepsSubfields();
    void controlFieldKeepsItsText();
    void sortSubFields_data();
    void sortSubFields();
    void getSubFieldData();
    void deletingTheLastSubfieldEmptiesTheContent();
    void updateAndExchange();
    void trimBlanks_data();
    void trimBlanks();
};

void TestMarcField::splitAndJoin_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("subfields");
    QTest::addColumn<QString>("rebuilt");

    // clang-format off
    QTest::newRow("blanks trimmed, empty value kept")
        << sf(QStringLiteral("$a  word $b$c second")) << QStringLiteral("a=word|b=|c=second") << sf(QStringLiteral("$aword$b$csecond"));
    QTest::newRow("control characters trimmed")
        << sf(QStringLiteral("$a\tvalue\r\n")) << QStringLiteral("a=value") << sf(QStringLiteral("$avalue"));
    // U+3000 is not stripped as a blank, unlike the tab, CR and LF in the previous row, so it
    // stays at both ends of the value.
    QTest::newRow("ideographic space is content")
        << sf(QStringLiteral("$a\u3000红楼梦\u3000")) << QStringLiteral("a=\u3000红楼梦\u3000") << sf(QStringLiteral("$a\u3000红楼梦\u3000"));
    // The first character is treated as a delimiter even when it is not one: "xab" gives a=b, and
    // Data writes a real delimiter in its place.
    QTest::newRow("first character dropped whatever it is")
        << sf(QStringLiteral("xab$cd")) << QStringLiteral("a=b|c=d") << sf(QStringLiteral("$ab$cd"));
    // A delimiter at the very end yields a subfield with an empty code and an empty value, and
    // Data writes the lone delimiter back.
    QTest::newRow("trailing delimiter gives an empty subfield")
        << sf(QStringLiteral("$ax$")) << QStringLiteral("a=x|=") << sf(QStringLiteral("$ax$"));
    QTest::newRow("repeated codes keep their order")
        << sf(QStringLiteral("$a1$b2$a3")) << QStringLiteral("a=1|b=2|a=3") << sf(QStringLiteral("$a1$b2$a3"));
    // clang-format on
}

// Each row checks the parse through codes, then checks that Data returns the normalised text
// rather than the input.
void TestMarcField::splitAndJoin() {
    QFETCH(QString, text);
    QFETCH(QString, subfields);
    QFETCH(QString, rebuilt);
    TField field;
    field.SetData(text);
    QCOMPARE(codes(field), subfields);
    QCOMPARE(field.Data(), rebuilt);
}

// SetData with no delimiter in the text leaves a field's existing subfields and their text as they
// were.
void TestMarcField::textWithoutDelimiterKeepsSubfields() {
    TField field;
    field.SetData(sf(QStringLiteral("$aold$bkept")));
    field.SetData(QStringLiteral("plain text"));
    QCOMPARE(field.SubFieldsCount(), 2);
    QCOMPARE(field.Data(), sf(QStringLiteral("$aold$bkept")));

    TField fresh;
    // On a field with no subfields, the same call stores the text as it is and creates no
    // subfields.
    fresh.SetData(QStringLiteral("plain text"));
    QCOMPARE(fresh.SubFieldsCount(), 0);
    QCOMPARE(fresh.Data(), QStringLiteral("plain text"));
}

void TestMarcField::controlFieldKeepsItsText() {
    TField field;
    field.SetControl(true);
    const QString text = sf(QStringLiteral("000$a9 181 ")); // a control field is never split or trimmed
    field.SetData(text);
    // AddSubField on a control field adds nothing, so the count stays at zero.
    field.AddSubField(QStringLiteral("b"), QStringLiteral("ignored"));
    QCOMPARE(field.SubFieldsCount(), 0);
    QCOMPARE(field.Data(), text);
    // Sorting a control field leaves its text byte for byte.
    field.SortSubField();
    QCOMPARE(field.Data(), text);
}

void TestMarcField::sortSubFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sorted");

    // clang-format off
    QTest::newRow("c,a,9,0,b -> a,9,b,c,0")
        << sf(QStringLiteral("$cC$aA$99$00$bB")) << sf(QStringLiteral("$aA$99$bB$cC$00"));
    // An empty $a is dropped while an empty $b survives; code B is dropped, although A is kept in
    // the next row.
    QTest::newRow("empty a and code B dropped, empty b kept")
        << sf(QStringLiteral("$bx$a$BY$b$az")) << sf(QStringLiteral("$az$bx$b"));
    QTest::newRow("A after a, before 9")
        << sf(QStringLiteral("$9pin$Aup$alow")) << sf(QStringLiteral("$alow$Aup$9pin"));
    // The sort is stable, so the two $f and the two $a keep their input order.
    QTest::newRow("equal codes keep their order")
        << sf(QStringLiteral("$f2$a1$f1$a2")) << sf(QStringLiteral("$a1$a2$f2$f1"));
    QTest::newRow("digit 9 empty dropped, digit 8 empty kept, sign dropped")
        << sf(QStringLiteral("$9$8$*x$av")) << sf(QStringLiteral("$av$8"));
    // When every subfield is dropped, Data becomes an empty QString rather than a lone delimiter.
    QTest::newRow("nothing left clears the subfields")
        << sf(QStringLiteral("$BX$*y")) << QString();
    // clang-format on
}

void TestMarcField::sortSubFields() {
    QFETCH(QString, text);
    QFETCH(QString, sorted);
    TField field;
    field.SetData(text);
    field.SortSubField();
    QCOMPARE(field.Data(), sorted);
}

void TestMarcField::getSubFieldData() {
    TField field;
    field.SetData(sf(QStringLiteral("$afirst$bx$asecond")));
    // Every value of the code comes back, in field order.
    QCOMPARE(field.GetSubFieldData(u'a'), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    // A missing code gives a one-element list holding an empty string, not an empty list. Matching
    // is case-sensitive, so 'A' finds nothing either.
    QCOMPARE(field.GetSubFieldData(u'z'), QStringList{QString()});
    QCOMPARE(field.GetSubFieldData(u'A'), QStringList{QString()});
}

void TestMarcField::deletingTheLastSubfieldEmptiesTheContent() {
    TField field;
    field.SetData(sf(QStringLiteral("$agone$agone too")));
    // Deleting by code removes every subfield with that code (here both $a values) and returns
    // true; a second call finds none and returns false.
    QVERIFY(field.DelSubField(u'a'));
    QCOMPARE(field.SubFieldsCount(), 0);
    QCOMPARE(field.Data(), QString()); // the deleted values must not come back through the stored text
    QVERIFY(!field.DelSubField(u'a'));

    field.SetData(sf(QStringLiteral("$ax$by")));
    QVERIFY(field.DelSubField(0));
    QCOMPARE(field.Data(), sf(QStringLiteral("$by")));
    // An index past the end is refused with false.
    QVERIFY(!field.DelSubField(5));
    // ClearSubField empties the rebuilt text as well as the subfields.
    field.ClearSubField();
    QCOMPARE(field.Data(), QString());
}

void TestMarcField::updateAndExchange() {
    TField field;
    field.SetData(sf(QStringLiteral("$a1$b2$a3")));
    // Updating by code changes every $a, so both end up as x; an absent code returns false.
    QVERIFY(field.UptSubField(u'a', QStringLiteral("x")));
    QVERIFY(!field.UptSubField(u'c', QStringLiteral("x")));
    // Index 1 is $b. Index 3 is one past the last of three subfields and is refused.
    QVERIFY(field.UptSubField(1, QStringLiteral("y")));
    QVERIFY(!field.UptSubField(3, QStringLiteral("y")));
    // Swapping positions 0 and 1 gives b=y, a=x, a=x.
    field.Exchange(0, 1);
    QCOMPARE(field.Data(), sf(QStringLiteral("$by$ax$ax")));
    QVERIFY(field.GetSubField(3) == nullptr);
}

void TestMarcField::trimBlanks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("trimmed");
    // Both ends lose spaces and control characters such as ESC, tab and U+0001, while the inner
    // space stays.
    QTest::newRow("blanks and controls") << QStringLiteral(" \x1B\tab c\x01 ") << QStringLiteral("ab c");
    QTest::newRow("only blanks") << QStringLiteral("   ") << QString();
    // U+00A0 is not treated as a blank.
    QTest::newRow("no-break space kept") << QStringLiteral("\u00A0x") << QStringLiteral("\u00A0x");
}

void TestMarcField::trimBlanks() {
    QFETCH(QString, text);
    QFETCH(QString, trimmed);
    QCOMPARE(TrimBlanks(text), trimmed);
}

QTEST_GUILESS_MAIN(TestMarcField)
#include "tst_marc_field.moc"
