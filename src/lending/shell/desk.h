#pragma once

#include "core/clock.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "db/lookups.h"
#include "db/operators.h"
#include "db/settings.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace lendora::shell {

// One kind of accession number: prefix + running number + suffix in a total width.
struct Numbering {
    int width = 0;
    QString prefix; // Null in the database reads as empty
    QString suffix;
    qint32 current = 0; // the next number to hand out; 32 bits, so a busy library never wraps at 32767

    // The number `number` as the desk writes it: prefix, the number with at least
    // (width - length of prefix - length of suffix) digits padded with zeros, suffix.
    QString format(qint64 number) const;
    QString next() const { return format(current); }
    friend bool operator==(const Numbering&, const Numbering&) = default;
};

// The settings row `system` as the desk holds it from login on.
struct SystemOptions {
    bool autoBackup = false;  // 自动备份
    QString title;            // title
    bool bySite = false;      // 按馆藏地管理
    bool showOverdue = false; // 显示逾期未还
    bool holdingMode = false; // 馆藏模式
    int cardValidityYears = 5;
    Numbering books{8, {}, {}, 0};
    Numbering periodicals{5, {}, {}, 0};
    Numbering readers{5, {}, {}, 0};
    friend bool operator==(const SystemOptions&, const SystemOptions&) = default;
};

// Reads the `system` row. A table without a row is DbError::NoCurrentRecord ("没有当前记录!").
db::DbResult<SystemOptions> readSystemOptions(db::Database& db);

// The lending desk's run state from start to exit: the connection and its shared tables, the
// settings store, the clock, the logged-in operator and the rights as last read, the options and
// numbering of the `system` row, and the flags the start-up and the exit obey. Every window of the
// desk gets it; nothing in it shows a widget (notices go to the sink).
class Desk : public QObject {
    Q_OBJECT
public:
    Desk(db::SettingsStore& settings, const Clock& clock, NoticeSink& notices, QObject* parent = nullptr);
    ~Desk() override;
    Q_DISABLE_COPY_MOVE(Desk)

    // The connection (null while there is none, e.g. after the exit closed it).
    void setConnection(db::Database* database, db::LookupCache* lookups, bool sqlServer, const QString& dataPath);
    db::Database* database() const { return m_db; }
    db::LookupCache* lookups() const { return m_lookups; }
    bool isSqlServer() const { return m_sqlServer; }
    const QString& dataPath() const { return m_dataPath; }
    // What the desk works on, as the status bar shows it: "数据库：" and the embedded file's path,
    // or the server and the database; empty without a connection.
    QString databaseText() const;

    db::SettingsStore& settings() const { return m_settings; }
    const Clock& clock() const { return m_clock; }
    NoticeSink& notices() const { return m_notices; }
    void notify(const Notice& notice) const;

    // The logged-in operator.
    const QString& operatorId() const { return m_operator.id; }
    const QString& CurrentOperatorName() const { return m_operator.name; }
    const db::OperatorRecord& currentOperator() const { return m_operator; }
    void setOperator(const db::OperatorRecord& record);
    // Reads the logged-in operator's row again: rights changed since apply from now on. An operator
    // whose row has gone keeps the name and loses every right.
    db::DbStatus reloadOperator();

    // Whether the logged-in operator holds `right` (a right column of sysuser) as last read, for an
    // operator asking for something: when not, beeps and shows the refusal notice.
    bool demandRight(const QString& right) const;
    // The same question asked silently, without beep or notice.
    bool holdsRight(const QString& right) const { return m_operator.hasRight(right); }
    static Notice rightRefusal(const QString& right);
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // Start-up and exit flags.
    bool isClosing() const { return m_closing; }
    void setClosing(bool closing) { m_closing = closing; }
    bool isLoggedIn() const { return m_loggedIn; }
    void setLoggedIn(bool loggedIn) { m_loggedIn = loggedIn; }
    bool autoBackup() const { return m_autoBackup; }
    void setAutoBackup(bool autoBackup) { m_autoBackup = autoBackup; }

    // Options and numbering loaded at login (and set by the options window).
    const SystemOptions& options() const { return m_options; }
    void setOptions(const SystemOptions& options) { m_options = options; }
    // Loads the `system` row into the options; the auto-backup flag follows 自动备份.
    db::DbStatus loadSystemOptions();
    int cardValidityYears() const { return m_options.cardValidityYears; }

    // Data windows add one when they load and remove one when they unload; the data-clearing tools
    // refuse to run while it is not 0.
    int OpenWindowCount() const { return m_openWindows; }
    void windowOpened() { ++m_openWindows; }
    void windowClosed();

Q_SIGNALS:
    void operatorChanged(const QString& name);
    // The connection was set or dropped (the main window's status bar names the database).
    void connectionChanged();

private:
    db::SettingsStore& m_settings;
    const Clock& m_clock;
    NoticeSink& m_notices;
    db::Database* m_db = nullptr;
    db::LookupCache* m_lookups = nullptr;
    bool m_sqlServer = false;
    QString m_dataPath;
    db::OperatorRecord m_operator;
    std::function<void()> m_beep;
    bool m_closing = false;
    bool m_loggedIn = false;
    bool m_autoBackup = false;
    SystemOptions m_options;
    int m_openWindows = 0;
};

} // namespace lendora::shell
