/*
 * Tests OperatorAdmin against a ShellFixture desk logged in as operator 001, the only row sysuser
 * starts with. Each test builds a fresh fixture and a short-lived OperatorAdmin over f.desk(), and
 * runs one operation: adding, selecting and saving rights, deleting, switching or changing a
 * password. It then checks both the returned value (Added, Selection, Deleted, Switched or Notice)
 * and the rows left in sysuser and 馆藏地权限. Refusals are expected as 2000 ms warning notices that
 * leave the tables as they were.
 */
#include "lending/shell/operatoradmin.h"
#include "shellfixture.h"

#include <QTest>

using namespace lendora;
using namespace lendora::shell;
using namespace Qt::StringLiterals;
using Field = OperatorAdmin::Added::Field;

// Registers the Field enum with the meta-type system so a QTest data column can carry it.
Q_DECLARE_METATYPE(lendora::shell::OperatorAdmin::Added::Field)

// The operators of the desk: adding, rights, removing, switching.
class tst_OperatorAdmin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addingRefuses_data();
    void addingRefuses();
    void newOperatorHoldsNoRightAndLogsIn();
    void savedRightsReachTheRow();
    void cannotDeleteOneself();
    void deletingTakesTheSiteRightsAlong();
    void switchingOperator_data();
    void switchingOperator();
    void passwordChangeStoresADigest();
};

void tst_OperatorAdmin::addingRefuses_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<Field>("focus");
    // clang-format off
    QTest::newRow("no work number")         << u"  "_s  << u"张三"_s  << u"pw"_s << u"pw"_s  << u"必须输入工作号码!"_s << Field::Id;
    // A blank-only work number counts as missing. " 001" is trimmed to the logged-in operator's
    // own number, so it counts as taken.
    QTest::newRow("work number taken")      << u" 001"_s << u"张三"_s << u"pw"_s << u"pw"_s  << u"已经有工作号码001!"_s << Field::Id;
    // A leading blank in the name is refused rather than trimmed, unlike the work number.
    QTest::newRow("name starts with blank") << u"002"_s << u" 张三"_s << u"pw"_s << u"pw"_s  << u"操作员名称不正确，第一个字不能为空！"_s << Field::Name;
    QTest::newRow("no name")                << u"002"_s << QString()  << u"pw"_s << u"pw"_s  << u"操作员名称不正确，第一个字不能为空！"_s << Field::Name;
    QTest::newRow("no password")            << u"002"_s << u"张三"_s  << QString() << QString() << u"必须输入密码!"_s << Field::Password;
    // The confirmation is compared exactly, so a trailing blank is enough to refuse.
    QTest::newRow("confirmation differs")   << u"002"_s << u"张三"_s  << u"pw"_s << u"pw "_s << u"不能确认密码!"_s << Field::Confirmation;
    // The administrator's existing name counts as taken, so names are unique as well as work
    // numbers.
    QTest::newRow("name taken")             << u"002"_s << u"系统管理员"_s << u"pw"_s << u"pw"_s << u"已经有操作员系统管理员!"_s << Field::Name;
    // clang-format on
}

void tst_OperatorAdmin::addingRefuses() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, notice);
    QFETCH(Field, focus);
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);

    const OperatorAdmin::Added out = OperatorAdmin(f.desk()).addOperator(id, name, password, confirmation);
    QVERIFY(!out.saved);
    QCOMPARE(out.notice.text, notice);
    QCOMPARE(out.notice.durationMs, 2000);
    QCOMPARE(out.notice.sound, Sound::Warning);
    QCOMPARE(out.focus, focus);
    // Still one row: every refused add writes nothing.
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM sysuser"_s).value().toInt(), 1);
}

void tst_OperatorAdmin::newOperatorHoldsNoRightAndLogsIn() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    // A padded work number is later found as '002', so it is stored trimmed.
    const OperatorAdmin::Added out = OperatorAdmin(f.desk()).addOperator(u" 002 "_s, u"张三"_s, u"pw"_s, u"pw"_s);
    QVERIFY(out.saved);
    QCOMPARE(out.notice.text, u"保存成功!"_s);

    QCOMPARE(f.db().scalar(u"SELECT name FROM sysuser WHERE 工作号码 = '002'"_s).value().toString(), u"张三"_s);
    const QString stored = f.db().scalar(u"SELECT PASSWORD FROM sysuser WHERE 工作号码 = '002'"_s).value().toString();
    // The password column holds a digest, not the typed text.
    QVERIFY(db::isHashedPassword(stored));
    // Every right column listed by operatorRightColumns must start false for a new operator.
    for (const QString& right : db::operatorRightColumns()) {
        QVERIFY2(!f.yesNo(u"SELECT %1 FROM sysuser WHERE 工作号码 = '002'"_s.arg(right)), qPrintable(right));
    }

    // Right after the switch, demandRight fails for the new operator and leaves the refusal notice
    // naming the right.
    const OperatorAdmin::Switched switched = OperatorAdmin(f.desk()).switchOperator(u"002"_s, u"pw"_s);
    QVERIFY(switched.switched);
    QVERIFY(!f.desk().demandRight(u"借阅权限"_s));
    QCOMPARE(f.notices().last().text, u"对不起，您无'借阅权限'权限!请通过管理员为您设置该权限!"_s);
}

void tst_OperatorAdmin::savedRightsReachTheRow() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    // The fixture inserts 002 with a hashed password and only 报表打印 granted.
    QVERIFY(f.addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s), {u"报表打印"_s}));
    OperatorAdmin admin(f.desk());

    OperatorAdmin::Selection selected = admin.select(u"张三"_s);
    QVERIFY(selected.found);
    QVERIFY(!selected.rights.value(u"借阅权限"_s));
    // The map is a copy of the shown rights with 借阅权限 turned on, while 报表打印 keeps its shown value.
    QHash<QString, bool> rights = selected.rights;
    rights[u"借阅权限"_s] = true;
    rights[u"财务统计"_s] = true; // not shown in the window: the row keeps it
    const Notice saved = admin.saveRights(u"张三"_s, rights);
    QCOMPARE(saved.text, u"成功更新！"_s);
    QCOMPARE(saved.sound, Sound::Information);
    QVERIFY(f.yesNo(u"SELECT 借阅权限 FROM sysuser WHERE name = ?"_s, {u"张三"_s}));
    QVERIFY(f.yesNo(u"SELECT 报表打印 FROM sysuser WHERE name = ?"_s, {u"张三"_s}));
    QVERIFY(!f.yesNo(u"SELECT 财务统计 FROM sysuser WHERE name = ?"_s, {u"张三"_s}));
    // A right that was neither granted nor set in the map stays false.
    QVERIFY(!f.yesNo(u"SELECT 归还权限 FROM sysuser WHERE name = ?"_s, {u"张三"_s}));

    // The row is deleted behind the admin's back. select then reports it gone with a notice
    // instead of returning stale rights.
    QVERIFY(f.db().exec(u"DELETE FROM sysuser WHERE name = ?"_s, {u"张三"_s}).ok());
    selected = admin.select(u"张三"_s);
    QVERIFY(!selected.found);
    QCOMPARE(selected.notice.text, u"该操作员已被删除!"_s);
}

void tst_OperatorAdmin::cannotDeleteOneself() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    // Deleting by the logged-in operator's own name is refused before any row is touched.
    const OperatorAdmin::Deleted out = OperatorAdmin(f.desk()).deleteOperator(u"系统管理员"_s);
    QVERIFY(!out.deleted);
    // The whole Notice is compared: text, 2000 ms duration and warning sound.
    QCOMPARE(out.notice, (Notice{u"不能够删除自己!"_s, 2000, Sound::Warning}));
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM sysuser"_s).value().toInt(), 1);
}

void tst_OperatorAdmin::deletingTakesTheSiteRightsAlong() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    QVERIFY(f.addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s)));
    // Two site-right rows for 张三 and one for the administrator. Deletion must remove both
    // duplicates and keep the third row.
    for (const QString& who : {u"张三"_s, u"张三"_s, u"系统管理员"_s}) {
        QVERIFY(f.db().exec(u"INSERT INTO 馆藏地权限 (操作员名称, 馆藏地) VALUES (?, ?)"_s, {who, u"总馆"_s}).ok());
    }
    // deleteQuestion is static and only builds the confirmation text shown before deleting.
    QCOMPARE(OperatorAdmin::deleteQuestion(u"张三"_s), u"是否真的删除 '张三'?"_s);
    const OperatorAdmin::Deleted out = OperatorAdmin(f.desk()).deleteOperator(u"张三"_s);
    QVERIFY(out.deleted);
    QCOMPARE(out.notice.text, u"已经成功删除"_s);
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM sysuser WHERE name = ?"_s, {u"张三"_s}).value().toInt(), 0);
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 馆藏地权限 WHERE 操作员名称 = ?"_s, {u"张三"_s}).value().toInt(), 0);
    // Only the administrator's site-right row is left.
    QCOMPARE(f.db().scalar(u"SELECT COUNT(*) FROM 馆藏地权限"_s).value().toInt(), 1);
}

void tst_OperatorAdmin::switchingOperator_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("notice");
    // clang-format off
    QTest::newRow("right ID and password") << u" 002 "_s << u"pw"_s  << true  << QString();
    // In these rows the ID is trimmed (" 002 " succeeds) but the password is not ("pw " fails). An
    // unknown ID and a wrong password each get their own notice.
    QTest::newRow("unknown ID")            << u"009"_s   << u"pw"_s  << false << u"工号错误!"_s;
    QTest::newRow("wrong password")        << u"002"_s   << u"pw "_s << false << u"口令不正确!"_s;
    // 003 is stored with a NULL password, so no typed password matches it.
    QTest::newRow("Null password")         << u"003"_s   << u"x"_s   << false << u"口令不正确!"_s;
    // An empty password or an empty ID is refused without any notice text.
    QTest::newRow("empty password")        << u"002"_s   << QString() << false << QString();
    QTest::newRow("empty ID")              << QString()  << u"pw"_s  << false << QString();
    // clang-format on
}

void tst_OperatorAdmin::switchingOperator() {
    QFETCH(QString, id);
    QFETCH(QString, password);
    QFETCH(bool, switched);
    QFETCH(QString, notice);
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    QVERIFY(f.addOperator(u"002"_s, u"张三"_s, db::hashPassword(u"pw"_s), {u"借阅权限"_s}));
    // A QVariant of QString type with no value writes NULL into the password column.
    QVERIFY(f.addOperator(u"003"_s, u"李四"_s, QVariant(QMetaType::fromType<QString>())));

    const OperatorAdmin::Switched out = OperatorAdmin(f.desk()).switchOperator(id, password);
    QCOMPARE(out.switched, switched);
    QCOMPARE(out.notice.text, notice);
    // A failed switch leaves the administrator as the current operator.
    QCOMPARE(f.desk().CurrentOperatorName(), switched ? u"张三"_s : u"系统管理员"_s);
    // The new operator's rights apply at once; a failed switch leaves the old operator's.
    QCOMPARE(f.desk().holdsRight(u"书籍管理"_s), !switched);
    // Both the administrator and 张三 hold 借阅权限, so this check passes whichever operator is current.
    QVERIFY(f.desk().holdsRight(u"借阅权限"_s));
}

void tst_OperatorAdmin::passwordChangeStoresADigest() {
    test::ShellFixture f;
    LENDORA_VERIFY_SHELL(f);
    f.logIn(u"001"_s);
    // An empty new password returns a default Notice, with no text to show.
    QCOMPARE(OperatorAdmin(f.desk()).changePassword(QString()), Notice{});
    // Inner and trailing blanks are kept: verifyPassword accepts the exact text and rejects the
    // trimmed one.
    const Notice changed = OperatorAdmin(f.desk()).changePassword(u"新 密码 "_s);
    // A success notice lasts 5000 ms and plays the information sound.
    QCOMPARE(changed, (Notice{u"成功改变口令!"_s, 5000, Sound::Information}));
    const QString stored = f.db().scalar(u"SELECT PASSWORD FROM sysuser WHERE 工作号码 = '001'"_s).value().toString();
    QVERIFY(db::isHashedPassword(stored));
    QVERIFY(db::verifyPassword(u"新 密码 "_s, stored));
    QVERIFY(!db::verifyPassword(u"新 密码"_s, stored));

    // Typed twice: a second entry that differs, if only by a trailing blank, changes nothing.
    QCOMPARE(OperatorAdmin(f.desk()).changePassword(u"另一个"_s, u"另一个 "_s), OperatorAdmin::passwordMismatch());
    // The digest from the successful change is still the stored one.
    QCOMPARE(f.db().scalar(u"SELECT PASSWORD FROM sysuser WHERE 工作号码 = '001'"_s).value().toString(), stored);
    // The same two-entry form succeeds when both entries match exactly.
    QCOMPARE(OperatorAdmin(f.desk()).changePassword(u"另一个"_s, u"另一个"_s).text, u"成功改变口令!"_s);

    // With no sysuser row left, the logged-in operator cannot be found, and the change is refused
    // with a notice.
    QVERIFY(f.db().exec(u"DELETE FROM sysuser"_s).ok());
    QCOMPARE(OperatorAdmin(f.desk()).changePassword(u"x"_s).text, u"无法定位操作员!"_s);
}

QTEST_GUILESS_MAIN(tst_OperatorAdmin)
#include "tst_operatoradmin.moc"
