#pragma once

#include "core/notice.h"
#include "lending/shell/desk.h"

#include <QStringList>

namespace lendora::shell {

// The choices of the login window's frame "选择操作".
enum class LoginChoice {
    Work,    // 进入系统工作；
    Restore, // 从备份数据中恢复数据；
    Repair,  // 修复影射系统数据； (not visible)
    Compact, // 压缩修复数据。 (not visible)
};

// What one press of "确定 &O" came to, for the window to show.
struct LoginOutcome {
    enum class Result {
        EmptyId,       // focus the ID, no message
        UnknownId,     // "工号错误!"
        EmptyPassword, // focus the password, no message
        WrongPassword, // "密码错误!"
        Maintenance,   // password accepted with the restore or repair choice: run that tool, reconnect
        DatabaseError, // the ReportError notice; the window stays
        EndProgram,    // the schema step ran or refused: show `messages`, the desk ends
        LoggedIn,      // the desk is ready; the login window closes
    };
    enum class Focus { None, Id, Password };

    Result result = Result::EmptyId;
    Notice notice;        // pop-up notice to show, when not empty
    QStringList messages; // message boxes to show in order (the schema upgrade's)
    Focus focus = Focus::None;
    bool selectText = false; // select the focused box's text
};

// The login of the lending desk: the operator's ID (trimmed) and password (exactly as typed; a
// Null password never logs in), then the schema check and the `system` row into the run state.
class LoginService {
public:
    explicit LoginService(Desk& desk)
        : m_desk(desk) {}

    LoginOutcome login(const QString& id, const QString& password, LoginChoice choice = LoginChoice::Work);

    // The login window's caption: "系统登录" with the hint in full-width brackets, or alone when
    // there is no hint.
    static QString caption(const QString& hint);
    // The initial administrator's ID and password as a hint ("初始工号：001  密码：001"), only while
    // operator 001 still has the initial password; empty once it was changed, when 001 is gone, or
    // without a connection.
    static QString initialPasswordHint(db::Database* db, const db::SettingsStore& settings);
    // The same hint in two steps, so that the slow second one can run on another thread: what the
    // check compares (read from the database here), then the comparison itself, which needs neither
    // the database nor the settings. Equal inputs give equal hints.
    struct HintInput {
        QString stored;  // 001's stored password; Null when there is no such operator or connection
        QString initial; // the initial password of the settings
        bool operator==(const HintInput&) const = default;
    };
    static HintInput initialPasswordHintInput(db::Database* db, const db::SettingsStore& settings);
    static QString initialPasswordHint(const HintInput& input);
    static QString initialOperatorId() { return QStringLiteral("001"); }

private:
    Desk& m_desk;
};

} // namespace lendora::shell
