/*
 * Checks the classification tree service and the lookup dictionary service, each case on its own
 * fresh TestDatabase. The helpers write class rows straight into 图书分类, so a case can build shapes
 * the service would not make itself: children stored before parents, parents that do not exist,
 * and cycles. Each case then builds a ClassTreeService or DictionaryService on that connection. It
 * checks the returned outcome (ok flag, notice text, duplicate position) and then reads the tables
 * back with plain SQL to confirm what was written or left alone.
 */
#include "lending/catalogue/classtree.h"
#include "lending/catalogue/dictionaries.h"
#include "support/testdatabase.h"

#include <QTest>

using namespace lendora;
using namespace lendora::catalogue;
using namespace Qt::StringLiterals;
using lendora::test::TestDatabase;

namespace {

// Inserts one class whose name is its number followed by 类; the tests use parent 0 for a top-level
// class. A positive id is written as given, so a case can fix ids and point a row at a parent that
// is inserted later or never. Otherwise the database picks the ID and the largest ID in the table
// is returned as the new row's.
qint64 insertClass(db::Database& db, const QString& number, qint64 parent, qint64 id = 0) {
    if (id > 0) {
        db.exec(u"INSERT INTO 图书分类 (ID, 分类号, 分类名称, 父号) VALUES (?, ?, ?, ?)"_s,
                {id, number, QString(number + u"类"_s), parent});
        return id;
    }
    db.exec(u"INSERT INTO 图书分类 (分类号, 分类名称, 父号) VALUES (?, ?, ?)"_s,
            {number, QString(number + u"类"_s), parent});
    return db.scalar(u"SELECT MAX(ID) FROM 图书分类"_s).value().toLongLong();
}

// Counts every class row; cases compare it before and after an operation to see whether the
// service wrote or deleted anything.
qint64 classCount(db::Database& db) {
    return db.scalar(u"SELECT COUNT(*) FROM 图书分类"_s).value().toLongLong();
}

} // namespace

// The classification tree and the lookup dictionaries.
class TestClassTree : public QObject {
    Q_OBJECT

private slots:
    // A child stored before its parent is placed under it; a row whose parent is gone is an orphan
    // together with everything below it.
    void loadingPlacesChildrenListedBeforeTheirParent() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // Empties the table so only the six rows below exist and the row and orphan counts are
        // exact.
        t.db().exec(u"DELETE FROM 图书分类"_s);
        insertClass(t.db(), u"I247.5-49"_s, 900, 5); // parent 900 comes later
        insertClass(t.db(), u"I"_s, 0, 900);
        insertClass(t.db(), u"X"_s, 777, 20); // parent 777 never existed
        insertClass(t.db(), u"X1"_s, 20, 21);
        insertClass(t.db(), u"环1"_s, 31, 30); // two rows that only point at each other
        insertClass(t.db(), u"环2"_s, 30, 31);
        ClassTreeService s(t.db());
        const auto tree = s.load();
        QVERIFY(tree.ok());
        // Only 900 and its child reach a top-level row, so rows holds two, with the parent first
        // even though its child was stored first.
        QCOMPARE(tree.value().rows.size(), 2);
        QCOMPARE(tree.value().rows.at(0).id, qint64(900));
        QCOMPARE(tree.value().rows.at(1).number, u"I247.5-49"_s); // whole, not cut at "-"
        // Node text is number, dash, name, so the whole number including its own dash comes before
        // the added dash.
        QCOMPARE(classNodeText(tree.value().rows.at(1)), u"I247.5-49-I247.5-49类"_s);
        // Four orphans: X under the missing 777 with its child X1, and the two cycle rows, neither
        // of which reaches a top-level row.
        QCOMPARE(tree.value().orphans.size(), 4);
        // childCount is keyed by parent ID; 900 has just the one child.
        QCOMPARE(tree.value().childCount.value(900), 1);

        // cleanUp deletes the four orphan rows found by load and reports their number, leaving the
        // two rooted rows.
        const auto removed = s.cleanUp();
        QVERIFY(removed.ok());
        QCOMPARE(removed.value(), 4);
        QVERIFY(s.load().value().orphans.isEmpty());
        QCOMPARE(classCount(t.db()), qint64(2));
    }

    // A class number is unique among the children of one parent only; the entry dialog's checks.
    void addingChecksNumberUnderItsParent_data() {
        // underFive chooses the parent: true puts the new class under A, false under B, which
        // already has a child numbered 100.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("underFive");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("notice");
        // clang-format off
        QTest::newRow("100 under 5, 100 under 7 exists") << u"100"_s << u"新类"_s << true  << true  << u"新增图书分类成功！"_s;
        QTest::newRow("100 twice under 7")                << u"100"_s << u"新类"_s << false << false << u"该分类号已存在，请修改分类号！"_s;
        QTest::newRow("no name")                          << u"101"_s << QString() << true  << false << u"请输入分类名称！"_s;
        QTest::newRow("no number")                        << QString() << u"新类"_s << true  << false << u"请输入分类号！"_s;
        // clang-format on
    }
    void addingChecksNumberUnderItsParent() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(bool, underFive);
        QFETCH(bool, ok);
        QFETCH(QString, notice);
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // five and seven only name the two parents here; their real IDs come from the database.
        const qint64 five = insertClass(t.db(), u"A"_s, 0);
        const qint64 seven = insertClass(t.db(), u"B"_s, 0);
        insertClass(t.db(), u"100"_s, seven);
        const qint64 before = classCount(t.db());
        ClassTreeService s(t.db());
        const ClassOutcome o = s.add(number, name, underFive ? five : seven);
        QCOMPARE(o.ok, ok);
        QCOMPARE(o.notice.text, notice);
        // A successful add writes exactly one row and each refusal writes none.
        QCOMPARE(classCount(t.db()), before + (ok ? 1 : 0));
        if (ok) {
            const auto tree = s.load().value();
            // The new row's ID from the outcome is looked up in a freshly loaded tree to check it
            // really sits under A with the given name.
            const ClassRow* added = tree.find(o.row.id);
            QVERIFY(added != nullptr);
            QCOMPARE(added->parent, five);
            QCOMPARE(added->name, name);
        }
    }

    // Deleting a class takes its whole subtree at once; renaming touches no item.
    void deleteTakesTheSubtreeRenameLeavesItems() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        const qint64 top = insertClass(t.db(), u"测"_s, 0);
        const qint64 child = insertClass(t.db(), u"测1"_s, top);
        insertClass(t.db(), u"测11"_s, child);
        // A grandchild stored before its parent: a single pass in table order would leave it.
        const qint64 late = insertClass(t.db(), u"测2"_s, top);
        // Moves 测11 under 测2, which was inserted after it, so the grandchild's row comes before
        // its parent's row in table order.
        t.db().exec(u"UPDATE 图书分类 SET 父号 = ? WHERE 分类号 = '测11'"_s, {late});
        const qint64 other = insertClass(t.db(), u"U"_s, 0);
        // A book filed under class U by number and name; after U is renamed, the book must still
        // hold U and U类.
        t.db().exec(u"INSERT INTO 书籍资料 (书籍编号, 中图分类, 分类名称) VALUES ('B1', 'U', 'U类')"_s);

        ClassTreeService s(t.db());
        // childCount counts direct children only: 测1 and 测2, not the grandchild 测11.
        QCOMPARE(s.childCount(top).value(), 2);
        // remove takes the ClassRow from a loaded tree, not a bare ID.
        const ClassOutcome gone = s.remove(*s.load().value().find(top));
        QVERIFY(gone.ok);
        QCOMPARE(gone.notice.text, u"“测类” 分类已删除!"_s);
        // LIKE '测%' covers all four subtree rows, so zero means the late grandchild went as well.
        QCOMPARE(t.db().scalar(u"SELECT COUNT(*) FROM 图书分类 WHERE 分类号 LIKE '测%'"_s).value().toInt(), 0);
        QVERIFY(s.load().value().orphans.isEmpty());

        const ClassOutcome renamed = s.rename(other, u"V"_s, u"新名"_s);
        QVERIFY(renamed.ok);
        QCOMPARE(renamed.notice.text, u"修改图书分类成功！"_s);
        QCOMPARE(t.db().scalar(u"SELECT 中图分类 FROM 书籍资料"_s).value().toString(), u"U"_s);
        QCOMPARE(t.db().scalar(u"SELECT 分类名称 FROM 书籍资料"_s).value().toString(), u"U类"_s);
    }

    // Simple lists: exact duplicates are named by their position and nothing is stored.
    void simpleDictionaryDuplicates() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        // Dictionaries are looked up by key; this one is the 馆藏地 list, as the delete question
        // below shows.
        const SimpleDictionary& sites = *findSimpleDictionary(u"dictionary.sites"_s);
        DictionaryService s(t.db());
        QVERIFY(s.add(sites, u"二馆"_s).ok);
        QVERIFY(s.add(sites, u"三馆"_s).ok);
        // Removes the 本馆 row the database starts with, so adding it again makes it the third entry
        // after 二馆 and 三馆.
        t.db().exec(u"DELETE FROM 馆藏地 WHERE 馆藏地 = '本馆'"_s);
        QVERIFY(s.add(sites, u"本馆"_s).ok); // now the third entry
        const DictionaryOutcome again = s.add(sites, u"本馆"_s);
        QVERIFY(!again.ok);
        // duplicateAt is zero-based: position 2 is reported to the operator as 第3项.
        QCOMPARE(again.duplicateAt, 2);
        QCOMPARE(again.notice, (Notice{u"与列表中的第3项重复！"_s, 2000, Sound::Warning}));
        QVERIFY(s.add(sites, u"本馆 "_s).ok); // blanks make another value
        // An empty value is refused.
        QVERIFY(!s.add(sites, QString()).ok);
        // Four values: 二馆, 三馆, 本馆 and 本馆 with a trailing blank.
        QCOMPARE(s.values(sites).value().size(), 4);
        QVERIFY(s.remove(sites, u"二馆"_s).ok());
        // After the removal the remaining values keep the order in which they were added.
        QCOMPARE(s.values(sites).value(), (QStringList{u"三馆"_s, u"本馆"_s, u"本馆 "_s}));
        QCOMPARE(sites.deleteQuestion(u"三馆"_s), u"真的删除馆藏地 '三馆'吗?"_s);
        QCOMPARE(findSimpleDictionary(u"dictionary.secrecy"_s)->prompt, u"请输入密级:"_s);
    }

    // Shelves: a name already there is refused; an edit changes the site, never the name.
    void shelfDictionary() {
        TestDatabase t;
        LENDORA_VERIFY_DB(t);
        DictionaryService s(t.db());
        const KeyedDictionary& shelves = catalogue::shelfDictionary();
        // A shelf row is its name followed by its site; the name is the key.
        QVERIFY(s.add(shelves, {u"A架"_s, u"本馆"_s}).ok);
        // Same shelf name with a different site: refused by name alone.
        const DictionaryOutcome again = s.add(shelves, {u"A架"_s, u"二馆"_s});
        QVERIFY(!again.ok);
        QCOMPARE(again.notice, (Notice{u"A架已存在!"_s, 2000, Sound::Warning}));
        // update finds the row by name and changes only the site; a name that is not stored fails.
        QVERIFY(s.update(shelves, {u"A架"_s, u"二馆"_s}).ok());
        QVERIFY(!s.update(shelves, {u"没有的架"_s, u"二馆"_s}).ok());
        const auto rows = s.rows(shelves).value();
        QVERIFY(rows.contains(QStringList{u"A架"_s, u"二馆"_s}));
        QVERIFY(s.remove(shelves, u"A架"_s).ok());
        // remove takes only the name and deletes the whole row.
        QVERIFY(!s.rows(shelves).value().contains(QStringList{u"A架"_s, u"二馆"_s}));
    }
};

QTEST_GUILESS_MAIN(TestClassTree)
#include "tst_classtree.moc"
