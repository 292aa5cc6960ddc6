#pragma once

#include "core/clock.h"
#include "db/bootstrap.h"
#include "db/database.h"

#include <QTemporaryDir>

#include <memory>

namespace lendora::test {

// The engine a database suite runs on: LENDORA_TEST_ENGINE=sqlite|postgres (ctest registers both).
db::Engine engineUnderTest();
QString engineName();

// A fresh library database for one test: a file in a temporary folder, or a schema of its own on
// the throwaway server (LENDORA_TEST_PG_HOST/PORT/USER/DATABASE), dropped afterwards. On the server
// variant a missing server is an error, never a skip.
class TestDatabase {
public:
    struct Options {
        db::SchemaVersion version = db::kCurrentVersion;
        bool createTables = true;
        bool seed = true;
        QString adminPassword = QStringLiteral("001");
    };
    TestDatabase();
    explicit TestDatabase(const Options& options);
    ~TestDatabase();
    Q_DISABLE_COPY_MOVE(TestDatabase)

    bool ok() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }
    db::Database& db() { return *m_db; }
    const db::ConnectionConfig& config() const { return m_config; }
    // A second connection to the same database, as another desk would open it.
    std::unique_ptr<db::Database> openAnother() const;
    const QString& folder() const { return m_dirPath; }

private:
    QTemporaryDir m_dir;
    QString m_dirPath;
    db::ConnectionConfig m_config;
    std::unique_ptr<db::Database> m_db;
    QString m_schema;
    QString m_error;
};

// A clock tests can set and move.
class MockClock final : public Clock {
public:
    explicit MockClock(QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(9, 30)))
        : m_now(std::move(now)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& now) { m_now = now; }
    void advanceDays(int days) { m_now = m_now.addDays(days); }

private:
    QDateTime m_now;
};

} // namespace lendora::test

// Fails (never skips) a test whose database could not be made.
#define LENDORA_VERIFY_DB(testDb) QVERIFY2((testDb).ok(), qPrintable((testDb).error()))
