#pragma once

#include "lending/reports/ui/ffindts.h"
#include "lending/shell/mdimain.h"

#include <QHash>

#include <functional>

namespace lendora::reports {

class ListService;

// The desk's list service for the main window `parent` (the desk's main hands its own finder in).
using ListServiceFinder = std::function<ListService*(shell::Desk& desk, QWidget* parent)>;

// The search windows, the today and this-month views and the two statistics windows by menu key:
// "today.loans" … "month.ledger", "search.books", "search.periodicals", "search.readers",
// "search.overdue", "search.loans", "search.ledger", "statistics.loans", "statistics.classes".
// The views show their list and return null. Without a finder the list service is looked for
// among the main window's children, and the main window's ShowSqlList stands in when there is
// none. `classPicker` backs the book search's ".." button (disabled when empty).
QHash<QString, shell::WindowOpener> searchWindows(ListServiceFinder lists = {}, ClassPicker classPicker = {});

} // namespace lendora::reports
