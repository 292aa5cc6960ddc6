#pragma once

#include "core/noticerecorder.h"
#include "core/password.h"
#include "db/lookups.h"
#include "db/schema.h"
#include "db/settings.h"
#include "lending/shell/desk.h"
#include "support/testdatabase.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace lendora::test {

// One desk over a fresh library database: settings in a file of their own, a mock clock, notices
// recorded. The program folder is a temporary folder (LENDORA_HOME).
class ShellFixture {
public:
    explicit ShellFixture(const TestDatabase::Options& options = {})
        : m_db(options)
        , m_settings(m_home.filePath(QStringLiteral("Lendora.ini"))) {
        qputenv("LENDORA_HOME", m_home.path().toLocal8Bit());
        if (!m_db.ok()) {
            return;
        }
        m_lookups = std::make_unique<db::LookupCache>(m_db.db());
        m_lookups->reloadAll();
        m_desk = std::make_unique<shell::Desk>(m_settings, m_clock, m_notices);
        m_desk->setConnection(&m_db.db(), m_lookups.get(), m_db.db().engine() == db::Engine::Postgres,
                              m_db.config().filePath);
        m_desk->setBeep([this] { ++m_beeps; });
    }
    ~ShellFixture() { qunsetenv("LENDORA_HOME"); }
    Q_DISABLE_COPY_MOVE(ShellFixture)

    bool ok() const { return m_db.ok(); }
    const QString& error() const { return m_db.error(); }
    TestDatabase& testDb() { return m_db; }
    db::Database& db() { return m_db.db(); }
    db::SettingsStore& settings() { return m_settings; }
    MockClock& clock() { return m_clock; }
    shell::NoticeRecorder& notices() { return m_notices; }
    shell::Desk& desk() { return *m_desk; }
    int beeps() const { return m_beeps; }
    QString home() const { return m_home.path(); }

    // An operator row: every right off except `rights`; a null `password` stores NULL.
    bool addOperator(const QString& id, const QString& name, const QVariant& password, const QStringList& rights = {}) {
        QStringList columns{QStringLiteral("工作号码"), QStringLiteral("name"), QStringLiteral("PASSWORD")};
        QVariantList values{id, name, password};
        for (const QString& right : db::operatorRightColumns()) {
            columns << right;
            values << rights.contains(right);
        }
        const QString marks = QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "));
        return m_db.db()
            .exec(QStringLiteral("INSERT INTO sysuser (%1) VALUES (%2)").arg(columns.join(QStringLiteral(", ")), marks),
                  values)
            .ok();
    }

    // The desk as after a login of `id`.
    void logIn(const QString& id) {
        db::OperatorRecord r;
        r.id = id;
        m_desk->setOperator(r);
        m_desk->reloadOperator();
        m_desk->setLoggedIn(true);
        m_desk->loadSystemOptions();
    }

    bool yesNo(const QString& sql, const QVariantList& params = {}) {
        return db::toYesNo(m_db.db().scalar(sql, params).value());
    }

private:
    QTemporaryDir m_home;
    TestDatabase m_db;
    db::SettingsStore m_settings;
    MockClock m_clock;
    shell::NoticeRecorder m_notices;
    std::unique_ptr<db::LookupCache> m_lookups;
    std::unique_ptr<shell::Desk> m_desk;
    int m_beeps = 0;
};

} // namespace lendora::test

// Fails (never skips) a test whose fixture could not be made.
#define LENDORA_VERIFY_SHELL(fixture) QVERIFY2((fixture).ok(), qPrintable((fixture).error()))
