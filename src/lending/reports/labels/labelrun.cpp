/*
 * Turns a LabelRequest into printable sheets: it picks record numbers by range, by date of
 * addition or as given, reads the matching items or reader cards through LabelSource, and wraps
 * them in LabelSheets. Each failure stops at its first cause, leaving sheets empty and an error
 * text. Numbers naming no record are passed back in missing without stopping the run.
 */
#include "lending/reports/labels/labelrun.h"

using namespace Qt::StringLiterals;

namespace lendora::reports::labels {

LabelRun prepareLabels(db::Database& db, const LabelRequest& request, const QDate& today) {
    LabelRun run;
    const bool readers = request.job.kind == LabelKind::ReaderCard;
    LabelSource source(db);
    // Starts with the given numbers; every mode except Numbers replaces them.
    db::DbResult<QStringList> numbers = request.numbers;
    switch (request.records) {
    case LabelRequest::Records::Range:
        if (request.from.trimmed().isEmpty() || request.to.trimmed().isEmpty()) {
            run.error = u"请输入起止编号"_s;
            return run;
        }
        numbers = readers ? source.readerNumbersInRange(request.from.trimmed(), request.to.trimmed())
                          : source.itemNumbersInRange(request.from.trimmed(), request.to.trimmed());
        break;
    case LabelRequest::Records::Today:
    case LabelRequest::Records::Month: {
        // Today is both ends; Month runs from the first of the month to today, e.g. on the 17th,
        // the 1st through the 17th.
        const QDate from =
            request.records == LabelRequest::Records::Today ? today : QDate(today.year(), today.month(), 1);
        numbers = readers ? source.readerNumbersIssued(from, today) : source.itemNumbersAdded(from, today);
        break;
    }
    case LabelRequest::Records::Numbers:
        break;
    }
    if (!numbers) {
        run.error = db::ReportError(numbers.error()).text;
        return run;
    }
    if (numbers.value().isEmpty()) {
        run.error = u"没有要打印的记录"_s;
        return run;
    }
    if (readers) {
        db::DbResult<LabelSource::Found<ReaderCard>> found = source.readers(numbers.value());
        if (!found) {
            run.error = db::ReportError(found.error()).text;
            return run;
        }
        run.missing = found.value().missing;
        run.sheets.emplace(request.job, found.value().records);
    } else {
        db::DbResult<LabelSource::Found<ItemLabel>> found = source.items(numbers.value());
        if (!found) {
            run.error = db::ReportError(found.error()).text;
            return run;
        }
        run.missing = found.value().missing;
        run.sheets.emplace(request.job, found.value().records);
    }
    // Checked after the sheets are built; resetting them makes the run test false so the caller
    // sees only the error.
    if (const QString problem = run.sheets->problem(); !problem.isEmpty()) {
        run.error = problem;
        run.sheets.reset();
    }
    return run;
}

} // namespace lendora::reports::labels
