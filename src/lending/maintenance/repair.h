#pragma once

#include "core/notice.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lendora::maintenance {

// What the repair window shows while it works.
class RepairObserver {
public:
    virtual ~RepairObserver() = default;
    virtual void status(const QString& text) = 0;     // "正在核实当前数据结构:..." and the steps
    virtual void visited(const QString& name) = 0;    // each table, column and index as it is walked
    virtual void tableDone(int done, int tables) = 0; // once per table

protected:
    RepairObserver() = default;
    RepairObserver(const RepairObserver&) = default;
    RepairObserver& operator=(const RepairObserver&) = default;
};

struct RepairResult {
    Notice notice;
    QStringList problems; // what the integrity check still finds after the repair (empty: sound)
    int tables = 0;
    bool repaired = false;
};

// Repairs the embedded database file `databaseFile`, which no connection of this desk may hold:
// checks its integrity, rebuilds the indexes when the check finds damage, rebuilds the whole file
// (VACUUM), and walks its tables with their columns, then its indexes with their columns, and its
// views, showing each name; the walk changes nothing. Ends with "数据 '" + path + " '已修复完毕!",
// or, when damage remains, a notice that says so and points to the restore.
RepairResult repairDatabase(const QString& databaseFile, RepairObserver& observer);

} // namespace lendora::maintenance
