#pragma once

#include "lending/reports/searchstatements.h"

#include <QDate>
#include <QStringList>

namespace lendora::reports {

// One view of the main menu's "实时数据(&J)": a fixed statement over today or this month, shown in
// the list window.
struct LiveView {
    SearchStatement statement;
    QString title;
    bool subtotalsOn = false; // the finance views switch subtotals on; the others keep the flag
};

// The menu keys of the ten views (today.loans … month.ledger).
const QStringList& liveViewKeys();

// The view of `key` on `today`, or an empty statement for an unknown key.
// Loans are those lent in the period and still open; returns those returned in the period
// (by 归还日期); accessions, new readers and the ledger are whatever was entered in the period,
// whatever the time of day.
LiveView liveView(const QString& key, const QDate& today);

// Today as the titles write it: the system's short date form.
QString shortDate(const QDate& date);

} // namespace lendora::reports
