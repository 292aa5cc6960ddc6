/*
 * Tests the shell's two SQL entries: the prompt texts, runUpdateStatement, which runs typed text
 * on the fixture database and answers with a Notice, and runQueryStatement, which returns headers
 * and rows as strings. Text holding a second statement, text that is not SQL, and text naming an
 * unknown table must each be refused by both entries, with no table change and a notice other than
 * the success one. hasSecondStatement is driven through a table of quoting, comment and
 * dollar-quoting cases.
 */
#include "lending/shell/sqlstatements.h"
#include "shellfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;

// The two SQL entries: a statement as typed, one statement only, errors as notices.
class tst_SqlStatements : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prompts();
    void updateRunsAsTyped();
    void refusedStatements_data();
    void refusedStatements();
    void queryRowsAsTheListsShowThem();
    void secondStatement_data();
    void secondStatement();
};

void tst_SqlStatements::prompts() {
    // Only the opening and closing parts of the prompts are pinned.
    QVERIFY(sqlPrompt(SqlEntry::Update).startsWith(u"此功能是用来批量删除或更新资料！您如果不熟悉此操作"_s));
    QVERIFY(sqlPrompt(SqlEntry::Query).startsWith(u"此功能是用来查询资料！您如果不熟悉此操作"_s));
    QVERIFY(sqlPrompt(SqlEntry::Query).endsWith(u"以达到批量删除或更新的目的！\n请输入SQL语句！"_s));
}

void tst_SqlStatements::updateRunsAsTyped() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    const Notice done = runUpdateStatement(f.db(), u"UPDATE 部门 SET 部门 = 部门 || '部' WHERE 部门 <> ''"_s);
    // The whole Notice is compared: text, number and sound.
    QCOMPARE(done, (Notice{u"成功执行SQL语句！"_s, 3000, Sound::Information}));
    // Counting names still without the suffix proves the update reached every non-empty
    // department.
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 部门 WHERE 部门 NOT LIKE '%部'"_s).value().toInt(), 0);
}

void tst_SqlStatements::refusedStatements_data() {
    QTest::addColumn<QString>("statement");
    QTest::newRow("second statement after the first") << u"UPDATE 部门 SET 部门 = 'x'; DELETE FROM sysuser"_s;
    QTest::newRow("not SQL") << u"把所有读者删掉"_s;
    QTest::newRow("unknown table") << u"DELETE FROM 没有这个表"_s;
}

void tst_SqlStatements::refusedStatements() {
    QFETCH(QString, statement);
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    // Counted beforehand so the check holds whatever departments the fixture holds.
    const int departments = f.db().scalar(u"SELECT COUNT(*) FROM 部门 WHERE 部门 = 'x'"_s).value().toInt();
    const Notice done = runUpdateStatement(f.db(), statement);
    QVERIFY(!done.isEmpty());
    QVERIFY(done.text != sqlSuccessNotice().text);
    // The fixture's single sysuser row must survive, and with the 部门 check below this shows that
    // the first statement is not run either when a second follows it.
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM sysuser"_s).value().toInt(), 1);
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 部门 WHERE 部门 = 'x'"_s).value().toInt(), departments);
    // The same text must also fail as a query.
    QVERIFY(!runQueryStatement(f.db(), statement).ok());
}

void tst_SqlStatements::queryRowsAsTheListsShowThem() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    db::DbResult<SqlRows> rows =
        runQueryStatement(f.db(), u"SELECT 工作号码, name as 姓名, 书籍管理 FROM sysuser ORDER BY 工作号码"_s);
    QVERIFY(rows.ok());
    // Headers follow the column aliases, so name as 姓名 shows as 姓名.
    QCOMPARE(rows.value().headers, (QStringList{u"工作号码"_s, u"姓名"_s, u"书籍管理"_s}));
    QCOMPARE(rows.value().rows.size(), 1);
    // Values come back as the lists display them: the boolean right column reads 是.
    QCOMPARE(rows.value().rows.at(0), (QStringList{u"001"_s, u"系统管理员"_s, u"是"_s}));
}

void tst_SqlStatements::secondStatement_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("second");
    // clang-format off
    QTest::newRow("one statement")                 << u"DELETE FROM 部门"_s                          << false;
    // A trailing semicolon followed only by blanks or a comment is not a second statement.
    QTest::newRow("trailing semicolon and blanks") << u"DELETE FROM 部门 ;  \n"_s                    << false;
    QTest::newRow("trailing comment")              << u"DELETE FROM 部门; -- 清空"_s                 << false;
    QTest::newRow("two statements")                << u"DELETE FROM 部门; DELETE FROM sysuser"_s     << true;
    QTest::newRow("semicolon in a string")         << u"UPDATE 部门 SET 部门 = 'a;b'"_s              << false;
    // A doubled quote stays inside the string, so the semicolon after the closing quote starts a
    // second statement.
    QTest::newRow("doubled quote then statement")  << u"UPDATE 部门 SET 部门 = 'it''s'; DROP TABLE x"_s << true;
    // In an E string a backslash escapes the quote, so the first semicolon is inside the string
    // and only the second one splits.
    QTest::newRow("backslash in E string")         << u"SELECT E'a\\';' ; SELECT 1"_s             << true;
    QTest::newRow("semicolon in a quoted name")    << u"SELECT 1 AS \"a;b\""_s                     << false;
    QTest::newRow("semicolon in a comment")        << u"SELECT 1 /* ; */ -- ;\n"_s                  << false;
    QTest::newRow("statement after a comment")     << u"SELECT 1; /* x */ SELECT 2"_s                << true;
    // Semicolons inside a dollar-quoted body do not split, but one after the closing tag does.
    QTest::newRow("dollar-quoted body")            << u"DO $b$ BEGIN PERFORM 1; END $b$"_s           << false;
    QTest::newRow("after a dollar-quoted body")    << u"DO $$ BEGIN END $$; DELETE FROM 部门"_s       << true;
    // An unclosed quote runs to the end of the text, so its semicolon never splits.
    QTest::newRow("unclosed quote")                << u"SELECT ';"_s                                 << false;
    // clang-format on
}

void tst_SqlStatements::secondStatement() {
    QFETCH(QString, text);
    QFETCH(bool, second);
    QCOMPARE(hasSecondStatement(text), second);
}

QTEST_GUILESS_MAIN(tst_SqlStatements)
#include "tst_sqlstatements.moc"
