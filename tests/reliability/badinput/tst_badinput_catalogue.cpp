/*
 * Feeds the hostile texts and bad numbers from hostile.h through the catalogue services: items for
 * books and periodicals, the classification tree, and the one-column and keyed dictionaries. Each
 * input must either be stored exactly as typed or be refused with a message, and a refusal must
 * leave the tables' snapshots unchanged. One TestDatabase, made in initTestCase, serves every row.
 * Before each row, init empties the item tables and saves books B1 and B2, so a test can show that
 * those two survive what it did. The shared MockClock goes to every ItemService the test makes.
 */
#include "hostile.h"
#include "lending/catalogue/classtree.h"
#include "lending/catalogue/dictionaries.h"
#include "lending/catalogue/itemservice.h"

#include <QTemporaryDir>

using namespace badinput;
using namespace lendora;
using namespace lendora::catalogue;
using lendora::test::MockClock;
using lendora::test::TestDatabase;

// Hostile and malformed input through the catalogue windows' services: book and periodical records
// with their covers and row counts, the classification tree and the lookup dictionaries.
class tst_BadInputCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    // The database is released once, after the last test, rather than after each row.
    void cleanupTestCase() { m_db.reset(); }

    void itemTexts_data();
    void itemTexts();
    void itemNumberBoxes_data();
    void itemNumberBoxes();
    void rowCounts_data();
    void rowCounts();
    // The 10k-character row is left out here. Every other hostile text is tried as a key.
    void hostileKeysTouchNoOtherItem_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows(false);
    }
    void hostileKeysTouchNoOtherItem();
    void searchMatchesLiterally_data();
    void searchMatchesLiterally();
    void covers();

    void classTree_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows();
    }
    void classTree();
    void classTreeEmptyKeys_data();
    void classTreeEmptyKeys();

    void simpleDictionaries_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows();
    }
    void simpleDictionaries();
    void keyedDictionaries_data() {
        QTest::addColumn<QString>("text");
        addHostileTextRows();
    }
    void keyedDictionaries();

private:
    Database& db() { return m_db->db(); }
    // The tables an item save may write. system is included so that a change there also shows in a
    // snapshot.
    QStringList itemTables() { return {u8("书籍资料"), u8("期刊资料"), u8("书籍借阅记录"), u8("system")}; }
    // Each field starts from its opening value, or its clear value when the opening value is
    // empty. Then the number, title, price, date and withdrawn flag are set, so a record with a
    // plain number saves, as init shows with B1 and B2.
    static QVariantHash record(const ItemKind& kind, const QString& number, const QString& title = u8("红楼梦")) {
        QVariantHash v;
        for (const ItemField& f : kind.fields) {
            v.insert(f.column, f.openingValue.isEmpty() ? f.clearValue : f.openingValue);
        }
        v.insert(kind.numberColumn, number);
        v.insert(kind.titleColumn, title);
        v.insert(u8("价格"), u8("25.50"));
        v.insert(u8("入库时间"), QDate(2026, 3, 2));
        v.insert(u8("是否注销"), false);
        return v;
    }
    ItemService books() { return ItemService(db(), m_clock, bookKind()); }
    // Runs a built search and returns the sorted values of one column. If the query fails, the
    // list holds only the error description, so the comparison fails and shows that error.
    QStringList found(const BoundSql& sql, const QString& column) {
        db::Query q(db(), sql.sql, sql.params);
        if (!q.exec()) {
            return {q.error().description};
        }
        QStringList list;
        while (q.next()) {
            list << q.text(column);
        }
        list.sort();
        return list;
    }

    std::unique_ptr<TestDatabase> m_db;
    MockClock m_clock;
};

void tst_BadInputCatalogue::initTestCase() {
    m_db = std::make_unique<TestDatabase>();
    LENDORA_VERIFY_DB(*m_db);
}

void tst_BadInputCatalogue::init() {
    // system is not emptied here, so whatever it holds carries over from row to row. The snapshots
    // compare only within one row.
    QVERIFY(emptyTables(db(), {u8("书籍资料"), u8("期刊资料"), u8("书籍借阅记录")}));
    AddRequest r;
    r.values = record(bookKind(), u8("B1"), u8("水浒传"));
    QVERIFY(books().add(r).ok());
    r.values = record(bookKind(), u8("B2"), u8("西游记"));
    QVERIFY(books().add(r).ok());
}

void tst_BadInputCatalogue::itemTexts_data() {
    QTest::addColumn<QString>("text");
    addHostileTextRows();
}

// The texts of a record, and its number, are stored as typed or the save is refused with a message;
// a refused save writes nothing, its counter included.
void tst_BadInputCatalogue::itemTexts() {
    QFETCH(QString, text);
    for (const ItemKind* k : {&bookKind(), &periodicalKind()}) {
        ItemService service(db(), m_clock, *k);
        const QStringList before = snapshot(db(), itemTables());
        AddRequest r;
        // The hostile text serves as both the number and the title of the record.
        r.values = record(*k, text, text);
        r.values.insert(u8("备注"), text);
        const ItemOutcome added = service.add(r);
        if (!added.ok()) {
            // A refusal must explain itself, through a message or a notice.
            QVERIFY2(!added.message.isEmpty() || !added.notice.text.isEmpty(), qPrintable(k->table));
            QCOMPARE(snapshot(db(), itemTables()), before);
            continue;
        }
        // The key is the trimmed text, because the stored number is trimmed while the title keeps
        // the text exactly (see the two comparisons below).
        const auto loaded = service.load(text.trimmed());
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.value().value(k->titleColumn).toString(), text);
        QCOMPARE(loaded.value().value(k->numberColumn).toString(), text.trimmed());
        // B1 keeps its title, so the save did not overwrite another record.
        QCOMPARE(books().load(u8("B1")).value().value(u8("书籍名称")).toString(), u8("水浒传"));
        // Its own key deletes it and nothing else.
        QVERIFY(service.remove(text.trimmed()).ok());
        QVERIFY(service.load(text.trimmed()).value().isEmpty());
        QVERIFY(!books().load(u8("B2")).value().isEmpty());
    }
}

void tst_BadInputCatalogue::itemNumberBoxes_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("text");
    // Each number column is paired with the box name that a refusal must put the focus on.
    const std::pair<const char*, const char*> boxes[] = {
        {"价格", "txtJG"}, {"馆藏总量", "txtZL"}, {"馆内剩余", "txtSY"}};
    const QStringList bad{u8("12a"),
                          u8("1e9"),
                          u8(" "),
                          u8("１２"),
                          u8("NaN"),
                          u8("99999999999999999999999"),
                          u8("1; DELETE FROM 书籍资料"),
                          u8("--5")};
    for (const auto& [column, focus] : boxes) {
        for (const QString& b : bad) {
            QTest::addRow("%s %s", column, qPrintable(b)) << u8(column) << u8(focus) << b;
        }
    }
    // -1 is a plain number, but a negative total is refused too. This row is tried only for the
    // total box.
    QTest::newRow("negative total") << u8("馆藏总量") << u8("txtZL") << u8("-1");
}

void tst_BadInputCatalogue::itemNumberBoxes() {
    QFETCH(QString, column);
    QFETCH(QString, focus);
    QFETCH(QString, text);
    const QStringList before = snapshot(db(), itemTables());
    AddRequest r;
    r.values = record(bookKind(), u8("B9"));
    r.values.insert(column, text);
    const ItemOutcome refused = books().add(r);
    // Every bad value is refused as Invalid, with the same message and the focus on the box that
    // was typed in.
    QCOMPARE(refused.kind, ItemOutcome::Invalid);
    QCOMPARE(refused.message, u8("请输入数字"));
    QCOMPARE(refused.focus, focus);
    // The same values as an edit of B1 must fail as well. The one snapshot comparison covers both
    // the add and the edit.
    QVERIFY(!books().edit(u8("B1"), r.values, {}).ok());
    QCOMPARE(snapshot(db(), itemTables()), before);
}

void tst_BadInputCatalogue::rowCounts_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("focus");
    // 0, -3 and -0 are numbers but not positive counts, and the last value does not fit in 64
    // bits.
    const QStringList bad{u8("12a"), u8("1e9"), u8(" "),  u8("NaN"),
                          u8("0"),   u8("-3"),  u8("-0"), u8("99999999999999999999999")};
    for (const QString& b : bad) {
        // The option decides which count box is blamed: TxtFBSL for copies, TxtJJSL for volumes.
        QTest::addRow("copies %s", qPrintable(b)) << int(RowOption::Copies) << b << u8("TxtFBSL");
        QTest::addRow("volumes %s", qPrintable(b)) << int(RowOption::Volumes) << b << u8("TxtJJSL");
    }
    // A slip of the finger must not make the desk plan billions of rows.
    QTest::newRow("copies, ten digits") << int(RowOption::Copies) << u8("2000000000") << u8("TxtFBSL");
    // 9223372036854775807 is the largest 64-bit signed value. It parses, but it is far too many
    // rows.
    QTest::newRow("volumes, nineteen digits") << int(RowOption::Volumes) << u8("9223372036854775807") << u8("TxtJJSL");
}

void tst_BadInputCatalogue::rowCounts() {
    QFETCH(int, option);
    QFETCH(QString, count);
    QFETCH(QString, focus);
    const QStringList before = snapshot(db(), itemTables());
    AddRequest r;
    r.values = record(bookKind(), u8("B9"));
    // The count is the text from the box, so parsing and range checks are the service's job.
    r.option = static_cast<RowOption>(option);
    r.count = count;
    const ItemOutcome refused = books().add(r);
    QCOMPARE(refused.kind, ItemOutcome::Invalid);
    QVERIFY(!refused.message.isEmpty());
    QCOMPARE(refused.focus, focus);
    QCOMPARE(snapshot(db(), itemTables()), before);
}

// A hostile key in the edit, delete, withdrawal and cover boxes changes no stored item.
void tst_BadInputCatalogue::hostileKeysTouchNoOtherItem() {
    QFETCH(QString, text);
    const QStringList before = snapshot(db(), itemTables());
    ItemService service = books();
    // No item has the hostile key, so the edit must fail, even though the record itself is valid.
    QVERIFY(!service.edit(text, record(bookKind(), u8("B8")), {}).ok());
    // Deleting or clearing a key that names nothing succeeds or fails (the server takes no NUL),
    // but never touches another row.
    service.remove(text);
    service.clearCover(text);
    // Withdrawing an item that does not exist must fail, whatever the key text is.
    QVERIFY(!service.withdraw(text).ok());
    QCOMPARE(snapshot(db(), itemTables()), before);
}

void tst_BadInputCatalogue::searchMatchesLiterally_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("numbers");
    // clang-format off
    QTest::newRow("percent is the operator's wildcard")    << u8("1%纯")  << QStringList{u8("P1")};
    QTest::newRow("underscore is the operator's wildcard") << u8("x_y")  << QStringList{u8("P3")};
    QTest::newRow("underscore matches itself too")         << u8("a_b")  << QStringList{u8("P2")};
    QTest::newRow("backslash matches only itself")         << u8("\\")   << QStringList{u8("P3")};
    QTest::newRow("backslash before a letter")             << u8("x\\y") << QStringList{u8("P3")};
    QTest::newRow("quote")       << u8("'")    << QStringList{u8("P4")};
    // The quote pattern matches no title, so it stays data and does not widen the search.
    QTest::newRow("or 1=1")      << u8("' OR '1'='1") << QStringList{};
    QTest::newRow("fragment")    << u8("游")   << QStringList{u8("B2")};
    // clang-format on
}

void tst_BadInputCatalogue::searchMatchesLiterally() {
    QFETCH(QString, title);
    QFETCH(QStringList, numbers);
    // These four items are added on each row. init empties the tables between rows, so P1 to P4
    // never clash with an earlier row.
    const std::pair<const char*, const char*> odd[] = {
        {"P1", "100%纯"}, {"P2", "a_b"}, {"P3", "x\\y"}, {"P4", "O'Neil"}};
    for (const auto& [number, name] : odd) {
        AddRequest r;
        r.values = record(bookKind(), u8(number), u8(name));
        QVERIFY(books().add(r).ok());
    }
    // An empty result, rather than an error text, shows that the query ran. The same text in the
    // first search box, with the flag false, matches nothing in any row.
    QCOMPARE(found(books().searchSql({QString(), QString(), title}), bookKind().numberColumn), numbers);
    QCOMPARE(found(books().searchSql({title, QString(), QString()}, false), bookKind().numberColumn), QStringList{});
    // count, run on the same built search, must agree with the number of rows that search
    // returned.
    QCOMPARE(books().count(books().searchSql({QString(), QString(), title})).value(), numbers.size());
}

// Covers: over the limit left out, unreadable or corrupt ones stored as their bytes; never a crash.
void tst_BadInputCatalogue::covers() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Returns the path even when the file could not be written. The checks on coverBytes then
    // catch the problem.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly)) {
            f.write(bytes);
        }
        return dir.filePath(name);
    };
    // One byte over kCoverLimitBytes.
    const QString oversized = write(u8("oversized.jpg"), QByteArray(kCoverLimitBytes + 1, 'J'));
    const QByteArray corruptBytes("\xff\xd8\xff\xe0 not really a jpeg");
    const QString corrupt = write(u8("corrupt.jpg"), corruptBytes);
    // Each unusable path — too big, missing, or a folder — gives empty bytes rather than an error.
    QVERIFY(ItemService::coverBytes(oversized).isEmpty());
    QVERIFY(ItemService::coverBytes(dir.filePath(u8("missing.jpg"))).isEmpty());
    QVERIFY(ItemService::coverBytes(dir.path()).isEmpty()); // a folder
    // The periodical service warns about the oversized file before any save is tried.
    QVERIFY(!ItemService(db(), m_clock, periodicalKind()).coverWarning(oversized).isEmpty());

    AddRequest r;
    r.values = record(bookKind(), u8("B9"));
    r.coverPath = corrupt;
    // The corrupt file is under the limit, so the add succeeds and its bytes are stored unchanged.
    QVERIFY(books().add(r).ok());
    QCOMPARE(books().load(u8("B9")).value().value(u8("封面图片")).toByteArray(), corruptBytes);
    // An oversized cover on an edit keeps the stored one.
    QVERIFY(books().edit(u8("B9"), r.values, oversized).ok());
    QCOMPARE(books().load(u8("B9")).value().value(u8("封面图片")).toByteArray(), corruptBytes);
}

// A class number and name are stored as typed (or refused), and a delete of that class removes
// only it.
void tst_BadInputCatalogue::classTree() {
    QFETCH(QString, text);
    ClassTreeService service(db());
    const QStringList before = snapshot(db(), {u8("图书分类")});
    const ClassOutcome added = service.add(text, text, 0);
    if (!added.ok) {
        QVERIFY(!added.notice.text.isEmpty());
        QCOMPARE(snapshot(db(), {u8("图书分类")}), before);
        return;
    }
    QCOMPARE(added.row.number, text);
    QCOMPARE(added.row.name, text);
    // The rename changes the number to text plus "2". It may be refused, for example for width,
    // but only with a notice.
    const ClassOutcome renamed = service.rename(added.row.id, text + u8("2"), text);
    QVERIFY(renamed.ok || !renamed.notice.text.isEmpty());
    ClassRow row = added.row;
    row.number = text + u8("2");
    // Whether or not the rename was kept, removing the row must succeed and bring the table back
    // to its snapshot.
    QVERIFY(service.remove(row).ok);
    QCOMPARE(snapshot(db(), {u8("图书分类")}), before);
}

void tst_BadInputCatalogue::classTreeEmptyKeys_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    // clang-format off
    QTest::newRow("empty name")         << u8("Z9") << QString()  << u8("请输入分类名称！");
    QTest::newRow("whitespace name")    << u8("Z9") << u8(" \t")  << u8("请输入分类名称！");
    QTest::newRow("empty number")       << QString() << u8("测试") << u8("请输入分类号！");
    QTest::newRow("whitespace number")  << u8("  ")  << u8("测试") << u8("请输入分类号！");
    // clang-format on
}

void tst_BadInputCatalogue::classTreeEmptyKeys() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, message);
    const QStringList before = snapshot(db(), {u8("图书分类")});
    const ClassOutcome refused = ClassTreeService(db()).add(number, name, 0);
    QVERIFY(!refused.ok);
    QCOMPARE(refused.notice.text, message);
    QCOMPARE(snapshot(db(), {u8("图书分类")}), before);
}

// Every one-column list takes the text exactly (or refuses it) and deletes only that entry.
void tst_BadInputCatalogue::simpleDictionaries() {
    QFETCH(QString, text);
    DictionaryService service(db());
    for (const SimpleDictionary& d : catalogue::simpleDictionaries()) {
        const QStringList before = snapshot(db(), {d.table});
        const DictionaryOutcome added = service.add(d, text);
        if (!added.ok) {
            QVERIFY2(!added.notice.text.isEmpty(), qPrintable(d.table));
            QCOMPARE(snapshot(db(), {d.table}), before);
            continue;
        }
        // The stored entry is the exact text, with no trimming or escaping.
        QVERIFY(service.values(d).value().contains(text));
        // Adding the same text a second time is refused as a duplicate, with a message ending in
        // 项重复！.
        const DictionaryOutcome again = service.add(d, text);
        QVERIFY(!again.ok);
        QVERIFY(again.notice.text.endsWith(u8("项重复！")));
        QVERIFY(service.remove(d, text).ok());
        QCOMPARE(snapshot(db(), {d.table}), before);
    }
}

void tst_BadInputCatalogue::keyedDictionaries() {
    QFETCH(QString, text);
    DictionaryService service(db());
    for (const KeyedDictionary* d : {&shelfDictionary(), &publisherDictionary()}) {
        const QStringList before = snapshot(db(), {d->table});
        // Every column of the keyed entry gets the hostile text.
        QStringList values(d->columns.size(), text);
        const DictionaryOutcome added = service.add(*d, values);
        if (!added.ok) {
            QVERIFY2(!added.notice.text.isEmpty(), qPrintable(d->table));
            QCOMPARE(snapshot(db(), {d->table}), before);
            continue;
        }
        // A second add of the same values is refused, and the message is the text followed by
        // 已存在!.
        QCOMPARE(service.add(*d, values).notice.text, text + u8("已存在!"));
        // Only the last column changes. The update must find the entry by its other values and
        // store 改.
        values[values.size() - 1] = u8("改");
        QVERIFY(service.update(*d, values).ok());
        QVERIFY(service.rows(*d).value().contains(values));
        // Removing by the hostile text deletes this entry and restores the table's snapshot.
        QVERIFY(service.remove(*d, text).ok());
        QCOMPARE(snapshot(db(), {d->table}), before);
    }
}

QTEST_GUILESS_MAIN(tst_BadInputCatalogue)
#include "tst_badinput_catalogue.moc"
