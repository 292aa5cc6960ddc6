/*
 * Keeps one page setup per report in a small SQLite file, stored as short key=value text.
 * PageSetup converts between its fields, a QPageLayout and that text. PrintSetupStore opens the
 * file on the first load, save or remove and keeps the connection for later calls.
 */
#include "lending/reports/printsetupstore.h"

#include "db/bootstrap.h"

#include <QDateTime>
#include <QStringList>

namespace lendora::reports {

QPageLayout PageSetup::pageLayout() const {
    return QPageLayout(QPageSize(paper), orientation, marginsMm, QPageLayout::Millimeter);
}

PageSetup PageSetup::fromPageLayout(const QPageLayout& layout) {
    PageSetup s;
    s.orientation = layout.orientation();
    s.paper = layout.pageSize().id();
    // Only a named paper size can be written back as a key, so a custom size falls back to A4.
    if (s.paper == QPageSize::Custom) {
        s.paper = QPageSize::A4;
    }
    s.marginsMm = layout.margins(QPageLayout::Millimeter);
    return s;
}

QString PageSetup::toText() const {
    return QStringLiteral("orientation=%1;paper=%2;margins=%3,%4,%5,%6")
        .arg(orientation == QPageLayout::Landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"))
        .arg(QPageSize::key(paper))
        .arg(marginsMm.left())
        .arg(marginsMm.top())
        .arg(marginsMm.right())
        .arg(marginsMm.bottom());
}

// Unknown keys are ignored, and the result is returned only when an orientation entry is present.
// An unknown paper key keeps A4. Margins need exactly four comma-separated values, and each value
// that is not a number reads as 0.
std::optional<PageSetup> PageSetup::fromText(const QString& text) {
    PageSetup s;
    bool any = false;
    for (const QString& part : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        const QString value = part.section(QLatin1Char('='), 1).trimmed();
        if (key == QLatin1String("orientation")) {
            s.orientation = value == QLatin1String("landscape") ? QPageLayout::Landscape : QPageLayout::Portrait;
            any = true;
        } else if (key == QLatin1String("paper")) {
            // Scans every size id for the one whose key matches the stored text.
            for (int id = 0; id < QPageSize::LastPageSize; ++id) {
                if (QPageSize::key(static_cast<QPageSize::PageSizeId>(id)) == value) {
                    s.paper = static_cast<QPageSize::PageSizeId>(id);
                }
            }
        } else if (key == QLatin1String("margins")) {
            const QStringList m = value.split(QLatin1Char(','));
            if (m.size() == 4) {
                s.marginsMm = QMarginsF(m[0].toDouble(), m[1].toDouble(), m[2].toDouble(), m[3].toDouble());
            }
        }
    }
    return any ? std::optional<PageSetup>(s) : std::nullopt;
}

PrintSetupStore::PrintSetupStore(QString path)
    : m_path(std::move(path)) {}

PrintSetupStore::~PrintSetupStore() = default;

db::DbResult<db::Database*> PrintSetupStore::database() {
    // Once opened, the connection is reused; a failure caches nothing, so the next call tries
    // again.
    if (m_db) {
        return m_db.get();
    }
    // Makes the file and its table when missing, before the connection is opened.
    if (const db::DbStatus s = db::ensurePrintSetupStore(m_path); !s) {
        return s.error;
    }
    db::ConnectionConfig config;
    config.engine = db::Engine::Sqlite;
    config.filePath = m_path;
    db::DbResult<std::unique_ptr<db::Database>> opened = db::Database::open(config);
    if (!opened) {
        return opened.error();
    }
    m_db = opened.take();
    return m_db.get();
}

std::optional<PageSetup> PrintSetupStore::load(const QString& setupId) {
    db::DbResult<db::Database*> d = database();
    if (!d) {
        return std::nullopt;
    }
    const db::DbResult<QVariant> v =
        d.value()->scalar(QStringLiteral("SELECT Setup FROM PrintSetup WHERE SetupID = ?"), {setupId});
    // No row, a null Setup or a failed query all read as no saved setup.
    if (!v || v.value().isNull()) {
        return std::nullopt;
    }
    return PageSetup::fromText(v.value().toString());
}

db::DbStatus PrintSetupStore::save(const QString& setupId, const PageSetup& setup) {
    db::DbResult<db::Database*> d = database();
    if (!d) {
        return {d.error()};
    }
    db::Database& db = *d.value();
    // The delete and the insert run in one transaction, and the new row stands only once commit
    // succeeds; an early return leaves the transaction uncommitted.
    db::Transaction t(db);
    if (!t.status()) {
        return t.status();
    }
    if (db::DbResult<int> r = db.exec(QStringLiteral("DELETE FROM PrintSetup WHERE SetupID = ?"), {setupId}); !r) {
        return {r.error()};
    }
    // Modified gets the current time, converted by the database's dialect.
    if (db::DbResult<int> r =
            db.exec(QStringLiteral("INSERT INTO PrintSetup (SetupID, Setup, Modified) VALUES (?, ?, ?)"),
                    {setupId, setup.toText(), db.dialect().toDb(QDateTime::currentDateTime())});
        !r) {
        return {r.error()};
    }
    return t.commit();
}

db::DbStatus PrintSetupStore::remove(const QString& setupId) {
    db::DbResult<db::Database*> d = database();
    if (!d) {
        return {d.error()};
    }
    // Deleting a SetupID that has no row is not an error.
    if (db::DbResult<int> r = d.value()->exec(QStringLiteral("DELETE FROM PrintSetup WHERE SetupID = ?"), {setupId});
        !r) {
        return {r.error()};
    }
    return {};
}

} // namespace lendora::reports
