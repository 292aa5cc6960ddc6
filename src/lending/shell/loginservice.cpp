/*
 * Carries out the login the login window asks for, and builds the initial-password hint. login
 * checks the ID, then the password, and maps each failure to a Result with a notice and a focus
 * for the window. Past the password it either stops for a restore or repair choice, or stores the
 * operator in the desk, upgrades the schema and loads the system options, in that order. The hint
 * is split into a database read and a password comparison, so the comparison can run without the
 * database.
 */
#include "lending/shell/loginservice.h"

#include "core/password.h"
#include "db/upgrade.h"

using namespace Qt::StringLiterals;

namespace lendora::shell {

using Result = LoginOutcome::Result;
using Focus = LoginOutcome::Focus;

namespace {

// Used only for an empty password: it tells an unknown ID from a known one without comparing any
// password, so WrongPassword here only means the operator exists. Example: " 002 " is looked up as
// "002"; no row gives a Null value and UnknownOperator.
db::DbResult<db::LoginResult> operatorExists(db::Database& db, const QString& id) {
    db::DbResult<QVariant> found = db.scalar(u"SELECT 1 FROM sysuser WHERE 工作号码 = ?"_s, {id.trimmed()});
    if (!found) {
        return found.error();
    }
    // An empty password is never checked: it would match a row whose password is empty.
    return found.value().isNull() ? db::LoginResult::UnknownOperator : db::LoginResult::WrongPassword;
}

} // namespace

QString LoginService::caption(const QString& hint) {
    // Example: the hint "X" gives "系统登录（X）", and an empty hint gives "系统登录".
    return hint.isEmpty() ? u"系统登录"_s : u"系统登录（"_s + hint + u"）"_s;
}

QString LoginService::initialPasswordHint(db::Database* db, const db::SettingsStore& settings) {
    return initialPasswordHint(initialPasswordHintInput(db, settings));
}

// initial is always filled; stored stays Null when there is no database, the query fails or the
// column is NULL, and any of these ends in an empty hint.
LoginService::HintInput LoginService::initialPasswordHintInput(db::Database* db, const db::SettingsStore& settings) {
    HintInput input;
    input.initial = settings.initialPassword();
    if (db == nullptr) {
        return input;
    }
    // Read only: the login's own check would also rewrite a password an older desk kept in the clear.
    const db::DbResult<QVariant> stored =
        db->scalar(u"SELECT PASSWORD FROM sysuser WHERE 工作号码 = ?"_s, {initialOperatorId()});
    if (stored && !stored.value().isNull()) {
        input.stored = stored.value().toString();
    }
    return input;
}

QString LoginService::initialPasswordHint(const HintInput& input) {
    // A Null stored password gives no hint without calling verifyPassword.
    if (input.stored.isNull() || !db::verifyPassword(input.initial, input.stored)) {
        return {};
    }
    return u"初始工号："_s + initialOperatorId() + u"  密码："_s + input.initial;
}

LoginOutcome LoginService::login(const QString& id, const QString& password, LoginChoice choice) {
    LoginOutcome out;
    // An empty ID is refused before any database access and shows no message.
    if (id.isEmpty()) {
        out.result = Result::EmptyId;
        out.focus = Focus::Id;
        return out;
    }
    db::Database* db = m_desk.database();
    if (db == nullptr) {
        out.result = Result::DatabaseError;
        out.notice = db::ReportError(db::DbError::make(db::DbError::Connection, u"没有连接数据库"_s));
        return out;
    }
    db::OperatorRecord record;
    db::DbResult<db::LoginResult> checked =
        password.isEmpty() ? operatorExists(*db, id) : db::authenticateOperator(*db, id, password, &record);
    if (!checked) {
        out.result = Result::DatabaseError;
        out.notice = db::ReportError(checked.error());
        return out;
    }
    // An unknown ID is reported before an empty password, so an empty password with a wrong ID
    // still says the ID is wrong.
    if (checked.value() == db::LoginResult::UnknownOperator) {
        out.result = Result::UnknownId;
        out.notice = {u"工号错误!"_s, 3000, Sound::Refusal};
        out.focus = Focus::Id;
        out.selectText = true;
        return out;
    }
    // Reached only for a known ID.
    if (password.isEmpty()) {
        out.result = Result::EmptyPassword;
        out.focus = Focus::Password;
        return out;
    }
    if (checked.value() == db::LoginResult::WrongPassword) {
        out.result = Result::WrongPassword;
        out.notice = {u"密码错误!"_s, 3000, Sound::Refusal};
        out.focus = Focus::Password;
        out.selectText = true;
        return out;
    }
    // Returns before setOperator and setLoggedIn, so the desk is not logged in while the window's
    // maintenance hook runs.
    if (choice == LoginChoice::Restore || choice == LoginChoice::Repair) {
        // The restore replaces the file under the connection: no backup of the old file at the exit.
        m_desk.setAutoBackup(false);
        out.result = Result::Maintenance;
        return out;
    }

    // The operator and the logged-in flag are set before the upgrade, and they stay set on the
    // DatabaseError returns below.
    m_desk.setOperator(record);
    m_desk.setLoggedIn(true);

    const db::UpgradeOutcome upgrade = db::UpgradeSchema(*db);
    if (upgrade.kind == db::UpgradeOutcome::Kind::Failed) {
        out.result = Result::DatabaseError;
        out.notice = db::ReportError(upgrade.error);
        return out;
    }
    if (upgrade.endsProgram()) {
        // The start message comes before the end message, and an empty one is skipped.
        for (const QString& text : {upgrade.startMessage, upgrade.endMessage}) {
            if (!text.isEmpty()) {
                out.messages << text;
            }
        }
        m_desk.setClosing(true);
        out.result = Result::EndProgram;
        return out;
    }

    // The options load last, so LoggedIn means every step before it succeeded.
    if (db::DbStatus s = m_desk.loadSystemOptions(); !s) {
        out.result = Result::DatabaseError;
        out.notice = db::ReportError(s.error);
        return out;
    }
    out.result = Result::LoggedIn;
    return out;
}

} // namespace lendora::shell
