#pragma once

#include "db/database.h"

#include <QString>
#include <QVariantList>

#include <memory>

namespace catalix::desk {

// The desk's one way into the library database: the connection that linkdata.ini names, opened for
// the whole run, and the three small query helpers the window and the numbering use. The password of
// a server login never comes from linkdata.ini: libpq finds it in the user's password file.
class TBasicDm {
public:
    explicit TBasicDm(std::unique_ptr<lendora::db::Database> connection);
    ~TBasicDm();
    Q_DISABLE_COPY_MOVE(TBasicDm)

    // Reads linkdata.ini (the lending desk writes it in the program folder) and opens the database it
    // names; the error when the database cannot be opened. A missing file means the embedded database
    // under the program folder.
    static lendora::db::DbResult<std::unique_ptr<TBasicDm>> open(const QString& linkDataPath);
    static lendora::db::ConnectionConfig connectionFromLinkData(const QString& linkDataPath);

    // AC_Common: the connection every save and lookup of the desk runs on.
    lendora::db::Database& AC_Common() { return *m_db; }
    // The connection's description, for the status line and the grids' second connection; never
    // holds a password.
    QString ConnStr() const { return m_db->config().describe(); }
    const lendora::db::ConnectionConfig& config() const { return m_db->config(); }
    // True on the database server (date literals and the like differ).
    bool isSqlServer() const { return m_db->engine() == lendora::db::Engine::Postgres; }

    // Runs a statement on Q_Temp1; false, and the query left empty, when it fails (the failure is
    // swallowed as the desk has always done: lists stay empty, counts read 0).
    bool Q_Topen(const QString& sql, const QVariantList& params = {});
    // The number of rows a statement returns, as text ("0" when it fails).
    QString GetQValue(const QString& sql, const QVariantList& params = {});
    // The first column of the first row as text; empty for no row, a null or a failure.
    QString GetMaxValue(const QString& sql, const QVariantList& params = {});
    // Every value of the first column, in order; empty when the statement fails.
    QStringList GetColumnValues(const QString& sql, const QVariantList& params = {});

    // The last query's error, for logs and tests.
    const lendora::db::DbError& lastError() const { return m_lastError; }

private:
    std::unique_ptr<lendora::db::Database> m_db;
    std::unique_ptr<lendora::db::Query> m_qTemp1;
    lendora::db::DbError m_lastError;
};

} // namespace catalix::desk
