/*
 * Opens the desk's database from the link-data file and runs small statements through one query
 * slot, m_qTemp1, that each helper fills through Q_Topen, reads and then empties.
 */
#include "cataloguing/desk/tbasicdm.h"

#include "db/settings.h"

namespace catalix::desk {

using lendora::db::Database;
using lendora::db::DbError;
using lendora::db::DbResult;
using lendora::db::Query;

TBasicDm::TBasicDm(std::unique_ptr<Database> connection)
    : m_db(std::move(connection)) {}

TBasicDm::~TBasicDm() {
    // The statement belongs to the connection: it goes first.
    m_qTemp1.reset();
}

lendora::db::ConnectionConfig TBasicDm::connectionFromLinkData(const QString& linkDataPath) {
    return lendora::db::LinkDataFile::readConnection(linkDataPath);
}

// On failure the open error is returned as the result; on success the new desk object takes
// ownership of the connection.
DbResult<std::unique_ptr<TBasicDm>> TBasicDm::open(const QString& linkDataPath) {
    auto opened = Database::open(connectionFromLinkData(linkDataPath));
    if (!opened) {
        return opened.error();
    }
    return std::make_unique<TBasicDm>(opened.take());
}

bool TBasicDm::Q_Topen(const QString& sql, const QVariantList& params) {
    // The previous statement is freed before a new one runs on the same connection; after a
    // failure m_qTemp1 stays empty.
    m_qTemp1.reset();
    auto query = std::make_unique<Query>(*m_db, sql, params);
    if (!query->exec()) {
        m_lastError = query->error();
        return false;
    }
    // Cleared on success so lastError always describes the latest call only.
    m_lastError = {};
    m_qTemp1 = std::move(query);
    return true;
}

QString TBasicDm::GetQValue(const QString& sql, const QVariantList& params) {
    int rows = 0;
    if (Q_Topen(sql, params)) {
        // Counts by stepping through every row, so 3 rows give "3"; a failed statement also gives
        // "0", the same as an empty result.
        while (m_qTemp1->next()) {
            ++rows;
        }
        m_qTemp1.reset();
    }
    return QString::number(rows);
}

QString TBasicDm::GetMaxValue(const QString& sql, const QVariantList& params) {
    QString value;
    if (Q_Topen(sql, params)) {
        // A row whose first value is null yields the same empty text as no row at all.
        if (m_qTemp1->next() && !m_qTemp1->value(0).isNull()) {
            value = m_qTemp1->value(0).toString();
        }
        m_qTemp1.reset();
    }
    return value;
}

QStringList TBasicDm::GetColumnValues(const QString& sql, const QVariantList& params) {
    QStringList values;
    if (Q_Topen(sql, params)) {
        while (m_qTemp1->next()) {
            values << m_qTemp1->value(0).toString();
        }
        m_qTemp1.reset();
    }
    return values;
}

} // namespace catalix::desk
