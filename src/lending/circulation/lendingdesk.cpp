/*
 * Keeps the lending window's reader and list between keystrokes and routes every check to
 * CirculationService. addItem tests for a duplicate first, then the reader's state, then the
 * service's item checks against the count from held(). lookupReader swaps the reader and re-adds
 * the old list through addItem. save hands the list to saveLoans and clears the desk only when the
 * outcome says it was saved.
 */
#include "lending/circulation/lendingdesk.h"

#include <algorithm>
#include <utility>

namespace lendora::circulation {

LendingDesk::Lookup LendingDesk::lookupReader(const QString& typedNumber) {
    Lookup result;
    CirculationService::ReaderLookup found = m_service.lookupReader(typedNumber);
    result.outcome = found.outcome;
    // A refused lookup leaves no reader, so addItem and save refuse until a reader is found.
    m_view = std::move(found.view);
    if (!m_view || m_rows.isEmpty()) {
        return result;
    }
    // The list was collected for someone else: each row must pass this reader's checks too, or a
    // save would lend him what he may not have (over his limit, on an expired card, twice).
    const QList<LendingRow> previous = std::exchange(m_rows, {});
    for (const LendingRow& row : previous) {
        Outcome o = addItem(row.number, row.kind);
        if (o.kind == Outcome::Kind::Question) {
            // Added again as confirmed so that it stays in the list; its question is passed up to
            // the window.
            if (addItem(row.number, row.kind, true).isOk()) {
                o.itemNumber = row.number;
                result.recheck.append(o);
            }
            continue;
        }
        if (o.isOk()) {
            continue;
        }
        o.itemNumber = row.number;
        // -1 because the row is no longer in the list. Example: three rows refused for one expired
        // card give a single entry.
        o.listRow = -1;
        const bool repeated = std::any_of(result.recheck.cbegin(), result.recheck.cend(),
                                          [&](const Outcome& seen) { return seen.text == o.text; });
        if (!repeated) {
            result.recheck.append(o);
        }
    }
    return result;
}

Outcome LendingDesk::readerChecks() const {
    return readerMayTake(*m_view, m_service.today(), QStringLiteral("借出"));
}

Outcome LendingDesk::addItem(const QString& typedNumber, ItemKind kind, bool borrowedBeforeConfirmed) {
    if (!m_view) {
        return noReaderOutcome();
    }
    const QString number = typedNumber.trimmed();
    if (const int at = indexOf(number); at >= 0) {
        return duplicateOutcome(at);
    }
    if (Outcome o = readerChecks(); !o.isOk()) {
        return o;
    }
    CirculationService::LoanCheck check =
        m_service.checkLoan(*m_view, kind, number, held(kind), borrowedBeforeConfirmed);
    if (check.row) {
        m_rows.append(*check.row);
    }
    return check.outcome;
}

bool LendingDesk::removeRow(int row) {
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    m_rows.removeAt(row);
    return true;
}

bool LendingDesk::removeItem(const QString& number) {
    return removeRow(indexOf(number));
}

Outcome LendingDesk::save() {
    // A blank number or name counts as no reader. A save that fails keeps the list for another
    // try.
    if (!m_view || m_view->reader.number.trimmed().isEmpty() || m_view->reader.name.trimmed().isEmpty()) {
        return noReaderOutcome();
    }
    if (m_rows.isEmpty()) {
        return emptyListOutcome();
    }
    Outcome o = m_service.saveLoans(*m_view, m_rows);
    if (CirculationService::isSaved(o)) {
        clear();
    }
    return o;
}

void LendingDesk::clear() {
    m_view.reset();
    m_rows.clear();
}

// Example: two open book loans and a list of one book and one periodical give held(Book) = 3.
int LendingDesk::held(ItemKind kind) const {
    int n = m_view ? m_view->held(kind) : 0;
    for (const LendingRow& row : m_rows) {
        n += row.kind == kind ? 1 : 0;
    }
    return n;
}

int LendingDesk::indexOf(const QString& number) const {
    const QString wanted = number.trimmed();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).number == wanted) {
            return i;
        }
    }
    return -1;
}

} // namespace lendora::circulation
