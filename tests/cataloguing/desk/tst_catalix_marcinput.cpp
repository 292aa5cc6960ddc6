#include "cataloguing/desk/autoentry.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using catalix::desk::BookForm;
using catalix::desk::bookFromMarc;
using catalix::desk::periodicalFromMarc;
using catalix::marc::TIsoReader;
using catalix::marc::TMarc;
using catalix::marc::TMarcCode;

namespace {

// One ISO 2709 record from (tag, bytes of the field without its terminator); lengths in bytes.
QByteArray iso(const QList<QPair<QByteArray, QByteArray>>& fields) {
    QByteArray directory;
    QByteArray data;
    for (const auto& [tag, body] : fields) {
        const QByteArray field = body + '\x1E';
        directory += tag + QByteArray::number(field.size()).rightJustified(4, '0') +
                     QByteArray::number(data.size()).rightJustified(5, '0');
        data += field;
    }
    const qsizetype base = 24 + directory.size() + 1;
    const qsizetype total = base + data.size() + 1;
    return QByteArray::number(total).rightJustified(5, '0') + "nam0 22" +
           QByteArray::number(base).rightJustified(5, '0') + "   450 " + directory + '\x1E' + data + '\x1D';
}

// 中文书 and 张三 in GBK, the catalogue's own code page.
const QByteArray GbkTitle = "\xD6\xD0\xCE\xC4\xCA\xE9";
const QByteArray GbkAuthor = "\xD5\xC5\xC8\xFD";

QByteArray book() {
    return iso({{"001", "012345"},
                {"010", "  \x1F"
                        "a978-7-111-12345-6\x1F"
                        "dCNY25.00"},
                {"200", "1 \x1F"
                        "a" +
                            GbkTitle +
                            "\x1F"
                            "f" +
                            GbkAuthor},
                {"690", "  \x1F"
                        "aI247.5"}});
}

// The record with bytes [from, from + length) replaced.
QByteArray patched(qsizetype from, const QByteArray& bytes) {
    QByteArray record = book();
    record.replace(from, bytes.size(), bytes);
    return record;
}

} // namespace

// What the desk makes of a catalogue record that arrives damaged: the record text is read into the
// window's record object and the book form is filled from it. Nothing may crash, and a field the
// damage does not reach still fills its box.
class TestCatalixMarcInput : public QObject {
    Q_OBJECT

private slots:
    void damagedRecordsFillWhatTheyCan_data();
    void damagedRecordsFillWhatTheyCan();
    void hostileValuesReachTheFormLiterally();
    void priceWithThousandsSeparator();
};

void TestCatalixMarcInput::damagedRecordsFillWhatTheyCan_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("records");     // records the reader splits off
    QTest::addColumn<QString>("title");   // 书籍名称 the form gets from the first
    QTest::addColumn<QString>("classNo"); // 中图分类

    const QByteArray good = book();
    const qsizetype base = 24 + 4 * 12 + 1;
    const QString title = u"中文书"_s;
    const QString cls = u"I247.5"_s;
    QByteArray badGbk = good;
    badGbk.replace(GbkAuthor, "\x81\x20\xFF\x80");

    // clang-format off
    QTest::newRow("whole record")                 << good                         << 1 << title     << cls;
    QTest::newRow("empty")                        << QByteArray()                 << 0 << QString() << QString();
    QTest::newRow("blanks and line ends only")    << QByteArray(" \r\n\t ")       << 0 << QString() << QString();
    // Less than a leader at the end of the input is no record (a stray tail, as yaz-marcdump reads it).
    QTest::newRow("leader cut short")             << good.left(10)                << 0 << QString() << QString();
    QTest::newRow("leader and directory only")    << good.left(base)              << 1 << QString() << QString();
    QTest::newRow("cut in the title")             << good.left(base + 40)         << 1 << QString() << QString();
    QTest::newRow("base address zero")            << patched(12, "00000")         << 1 << QString() << QString();
    QTest::newRow("base address not digits")      << patched(12, "0x04a")         << 1 << QString() << QString();
    QTest::newRow("base address past the end")    << patched(12, "99999")         << 1 << QString() << QString();
    QTest::newRow("record length 99999")          << patched(0, "99999")          << 1 << title     << cls;
    // A field that claims more than there is reads to the end of the data, as far as its subfield goes.
    QTest::newRow("title length past the data")   << patched(24 + 2 * 12 + 3, "9999") << 1 << title     << cls;
    QTest::newRow("title start past the data")    << patched(24 + 2 * 12 + 7, "99990") << 1 << QString() << cls;
    QTest::newRow("title length not digits")      << patched(24 + 2 * 12 + 3, "00x1") << 1 << QString() << cls;
    QTest::newRow("no record terminator")         << good.chopped(1)              << 1 << title     << cls;
    QTest::newRow("invalid GBK in the author")    << badGbk                       << 1 << title     << cls;
    QTest::newRow("two records, first damaged")   << patched(12, "00000") + good  << 2 << QString() << QString();
    QTest::newRow("NUL bytes in the title")       << iso({{"200", QByteArray("1 \x1F" "a\0x\0", 8)}}) << 1 << u"x"_s << QString();
    // clang-format on
}

void TestCatalixMarcInput::damagedRecordsFillWhatTheyCan() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, records);
    QFETCH(QString, title);
    QFETCH(QString, classNo);

    TIsoReader reader(bytes);
    QStringList texts;
    QString text;
    TMarcCode unit = catalix::marc::TcAnsi;
    TMarcCode firstUnit = unit;
    while (reader.next(&text, &unit)) {
        if (texts.isEmpty()) {
            firstUnit = unit;
        }
        texts << text;
    }
    QCOMPARE(texts.size(), records);

    // As a file is read: the reader's unit stands when the leader's length fits no unit.
    TMarc marc;
    marc.SetMarcCode(firstUnit);
    marc.SetMarc(texts.value(0));
    const BookForm form = bookFromMarc(marc);
    QCOMPARE(form.title, title);
    QCOMPARE(form.classNumber, classNo);
    (void)periodicalFromMarc(marc);

    // Whatever was read writes and reads back to the same fields.
    const QString written = marc.WriteIso2709();
    if (!written.isEmpty()) {
        TMarc again;
        again.SetMarc(written);
        QCOMPARE(again.FieldsCount(), marc.FieldsCount());
        QCOMPARE(bookFromMarc(again).title, title);
    }
}

// Quotes, SQL and control characters in a record are text like any other: the form gets them as
// they stand (trimmed), and a long summary is not cut on the way.
void TestCatalixMarcInput::hostileValuesReachTheFormLiterally() {
    const QString injection = u"x'); DROP TABLE 书籍资料; --"_s;
    const QString quotes = u"\"O'Brien\" 100% _a_"_s;
    const QString controls = u"a\u0001b\tc"_s;
    const QString longText = QString(3000, QChar(0x4E66)); // 9000 bytes: what one field holds
    TMarc marc;
    marc.SetMarcCode(catalix::marc::TcUtf8);
    marc.AddFieldByData(u"200"_s, QChar(0x1F) + u"a"_s + injection + QChar(0x1F) + u"f"_s + quotes, u'1', u' ');
    marc.AddFieldByData(u"210"_s, QChar(0x1F) + u"c"_s + controls);
    marc.AddFieldByData(u"330"_s, QChar(0x1F) + u"a"_s + longText);
    const QString written = marc.WriteIso2709();
    QVERIFY(!written.isEmpty());

    TMarc read;
    read.SetMarc(written);
    const BookForm form = bookFromMarc(read);
    QCOMPARE(form.title, injection);
    QCOMPARE(form.author, quotes);
    QCOMPARE(form.publisher, controls);
    QCOMPARE(form.summary, longText);
}

// "CNY1,280.00" once gave a price of 1: the separator ended the number.
void TestCatalixMarcInput::priceWithThousandsSeparator() {
    TMarc marc;
    marc.SetMarcCode(catalix::marc::TcUtf8);
    marc.AddFieldByData(u"010"_s, QChar(0x1F) + u"a978-7-5327-8855-2"_s + QChar(0x1F) + u"dCNY1,280.00"_s);
    marc.AddFieldByData(u"011"_s, QChar(0x1F) + u"a1000-0135"_s + QChar(0x1F) + u"dCNY2,400"_s);
    marc.AddFieldByData(u"200"_s, QChar(0x1F) + u"a全集"_s, u'1', u' ');
    TMarc read;
    read.SetMarc(marc.WriteIso2709());
    QCOMPARE(bookFromMarc(read).price.toDouble(), 1280.0);
    QCOMPARE(periodicalFromMarc(read).price.toDouble(), 2400.0);
}

QTEST_GUILESS_MAIN(TestCatalixMarcInput)
#include "tst_catalix_marcinput.moc"
