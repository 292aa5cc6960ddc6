#pragma once

#include "cataloguing/desk/autoentry.h"
#include "cataloguing/desk/tbasicdm.h"
#include "db/database.h"
#include "support/testdatabase.h"

#include <memory>

// The record flow without the window, for a suite: one library database (making one per case is
// slow on the server), the data module on a connection of its own, and a fixed clock.
class DeskFixture {
protected:
    // From initTestCase(), with LENDORA_VERIFY_DB(*m_db) between the two.
    void createDatabase() { m_db = std::make_unique<lendora::test::TestDatabase>(); }
    void openDesk() {
        m_dm = std::make_unique<catalix::desk::TBasicDm>(m_db->openAnother());
        m_service = std::make_unique<catalix::desk::AutoEntryService>(*m_dm, m_clock);
    }
    void closeDesk() {
        m_service.reset();
        m_dm.reset();
        m_db.reset();
    }

    lendora::db::Database& db() { return m_db->db(); }

    // A book form every check passes.
    catalix::desk::BookForm book(const QString& number) const {
        catalix::desk::BookForm f;
        f.number = number;
        f.isbn = QStringLiteral("9787511588876");
        f.title = QStringLiteral("诗情“话”意");
        f.classNumber = QStringLiteral("I207.411");
        f.sequence = QStringLiteral("5");
        f.callNumber = QStringLiteral("I207.411/5");
        f.arrival = m_clock.now();
        return f;
    }

    std::unique_ptr<lendora::test::TestDatabase> m_db;
    std::unique_ptr<catalix::desk::TBasicDm> m_dm;
    lendora::test::MockClock m_clock;
    std::unique_ptr<catalix::desk::AutoEntryService> m_service;
};
