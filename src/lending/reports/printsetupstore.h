#pragma once

#include "db/database.h"

#include <QMarginsF>
#include <QPageLayout>

#include <memory>
#include <optional>

namespace lendora::reports {

// The page setup a printed list or report keeps between runs.
struct PageSetup {
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QPageSize::PageSizeId paper = QPageSize::A4;
    QMarginsF marginsMm{15, 15, 15, 15};

    QPageLayout pageLayout() const;
    static PageSetup fromPageLayout(const QPageLayout& layout);
    // "orientation=…;paper=…;margins=l,t,r,b": the text kept in the Setup column.
    QString toText() const;
    static std::optional<PageSetup> fromText(const QString& text);
    friend bool operator==(const PageSetup&, const PageSetup&) = default;
};

// The table PrintSetup of print.dat beside the program: one row per report, found by its SetupID
// (the report's title). The file and its table are made on first use.
class PrintSetupStore {
public:
    explicit PrintSetupStore(QString path);
    ~PrintSetupStore();
    Q_DISABLE_COPY_MOVE(PrintSetupStore)

    const QString& path() const { return m_path; }
    std::optional<PageSetup> load(const QString& setupId);
    db::DbStatus save(const QString& setupId, const PageSetup& setup);
    // A statistic starts from the default setup: its row goes before each run.
    db::DbStatus remove(const QString& setupId);

private:
    db::DbResult<db::Database*> database();

    QString m_path;
    std::unique_ptr<db::Database> m_db;
};

} // namespace lendora::reports
