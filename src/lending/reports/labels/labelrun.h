#pragma once

#include "lending/reports/labels/labelrenderer.h"

#include <optional>

namespace lendora::reports::labels {

// What to print: which records (a number range, today's or this month's additions, or numbers
// given, e.g. the rows of a search result) and how (the job). Items or readers follow from the
// job's kind.
struct LabelRequest {
    enum class Records { Range, Today, Month, Numbers };
    Records records = Records::Range;
    QString from;
    QString to;
    QStringList numbers;
    LabelJob job;
};

struct LabelRun {
    std::optional<LabelSheets> sheets;
    QStringList missing; // numbers that name no record
    QString error;       // why nothing can be printed, in the desk's words
    explicit operator bool() const { return sheets.has_value(); }
};

// Reads the records of a request and lays them on sheets; `today` dates the additions.
LabelRun prepareLabels(db::Database& db, const LabelRequest& request, const QDate& today);

} // namespace lendora::reports::labels
