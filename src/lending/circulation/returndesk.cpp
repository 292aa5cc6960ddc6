/*
 * Holds the state behind the return and renewal windows. A card number lookup sets the reader
 * view. Item numbers are checked through the circulation service and appended as rows. save hands
 * the rows to the service as returns or renewals, depending on the mode. Every method shares the
 * reader view and the row list; addItem and save refuse until a reader is shown, and a saved batch
 * clears both.
 */
#include "lending/circulation/returndesk.h"

namespace lendora::circulation {

Outcome ReturnDesk::lookupReader(const QString& typedNumber) {
    CirculationService::ReaderLookup found = m_service.lookupReader(typedNumber);
    // The view is replaced by whatever the lookup returned, so a refused lookup leaves no reader
    // shown while the collected rows stay.
    m_view = std::move(found.view);
    if (m_view && !m_rows.isEmpty()) {
        // The rows kept are charged to this reader, so they show what his rates make of them.
        for (ReturnRow& row : m_rows) {
            const db::DbResult<Charge> charge = m_service.chargeOf(m_view->type, row);
            // If the service cannot price a row, the charge is worked out here from the lent and
            // due dates, today, and the new reader type's rent and fine for that row's kind.
            row.charge = charge ? charge.value()
                                : computeCharge(row.lent, row.due, m_service.today(), m_view->type.rent(row.kind),
                                                m_view->type.fine(row.kind));
        }
    }
    return found.outcome;
}

Outcome ReturnDesk::readerChecks() const {
    // Only called once m_view is set; addItem checks for a reader before reaching this.
    return readerMayTake(*m_view, m_service.today(), QStringLiteral("续借"));
}

Outcome ReturnDesk::addItem(const QString& typedNumber, ItemKind kind) {
    if (!m_view) {
        return noReaderOutcome();
    }
    const QString number = typedNumber.trimmed();
    if (m_mode == Mode::Renewal) {
        if (Outcome o = readerChecks(); !o.isOk()) {
            return o;
        }
    }
    // A number already listed is refused before the service is queried, and the refusal points at
    // the existing row.
    if (const int at = indexOf(number); at >= 0) {
        return duplicateOutcome(at);
    }
    CirculationService::OpenLoanLookup found = m_service.findOpenLoan(*m_view, kind, number);
    if (!found.row) {
        return found.outcome;
    }
    if (m_mode == Mode::Renewal) {
        if (Outcome o = CirculationService::renewalLimitCheck(m_view->type, kind, found.row->renewals); !o.isOk()) {
            return o;
        }
    }
    m_rows.append(*found.row);
    return found.outcome;
}

QList<Outcome> ReturnDesk::addAllOpenLoans() {
    QList<Outcome> refusals;
    if (!canAddAll()) {
        return refusals;
    }
    // Each loan goes through addItem, so it gets the same checks as a typed number; the loan's
    // number is attached to every refusal so the caller can tell them apart.
    const QList<CurrentLoan> loans = m_view->loans;
    for (const CurrentLoan& loan : loans) {
        Outcome o = addItem(loan.number, loan.kind);
        if (!o.isOk()) {
            o.itemNumber = loan.number;
            refusals.append(o);
        }
    }
    return refusals;
}

bool ReturnDesk::removeRow(int row) {
    if (row < 0 || row >= m_rows.size()) {
        return false;
    }
    m_rows.removeAt(row);
    return true;
}

Outcome ReturnDesk::save() {
    // A reader whose number or name is blank after trimming counts as no reader.
    if (!m_view || m_view->reader.number.trimmed().isEmpty() || m_view->reader.name.trimmed().isEmpty()) {
        return noReaderOutcome();
    }
    if (m_rows.isEmpty()) {
        return emptyListOutcome();
    }
    Outcome o =
        m_mode == Mode::Return ? m_service.saveReturns(*m_view, m_rows) : m_service.saveRenewals(*m_view, m_rows);
    // The desk is cleared only when the service reports the batch saved; on any other outcome the
    // rows stay for another try.
    if (CirculationService::isSaved(o)) {
        clear();
    }
    return o;
}

void ReturnDesk::clear() {
    m_view.reset();
    m_rows.clear();
}

int ReturnDesk::indexOf(const QString& number) const {
    // Stored row numbers are compared exactly after the wanted number is trimmed, so case and
    // inner spaces must match.
    const QString wanted = number.trimmed();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows.at(i).number == wanted) {
            return i;
        }
    }
    return -1;
}

} // namespace lendora::circulation
