#pragma once

#include "lending/circulation/circulationservice.h"

#include <QList>

#include <optional>

namespace lendora::circulation {

// The state of the returning and the renewal window without their widgets: the reader shown and the
// list of open loans collected, with what each has run up so far.
class ReturnDesk {
public:
    enum class Mode {
        Return,  // "归还": closes the loans and charges the reader shown
        Renewal, // "续借": moves the due dates; charges nothing
    };

    ReturnDesk(CirculationService& service, Mode mode)
        : m_service(service)
        , m_mode(mode) {}
    Q_DISABLE_COPY_MOVE(ReturnDesk)

    Mode mode() const { return m_mode; }

    // Enter in the card number box. The rows already collected stay; they are saved against the
    // reader shown then, and their rent and fine are worked out again with his rates. On a refusal
    // no reader is shown any more.
    Outcome lookupReader(const QString& typedNumber);

    // Enter in the item number box. Renewal tests the reader's state and card first and the loan's
    // renewal limit last.
    Outcome addItem(const QString& typedNumber, ItemKind kind);

    // "选择所有未归还图书" (returns only): each of the reader's open loans in order; a row already in the
    // list gives the duplicate notice and is skipped. The outcomes that are not Ok, in order.
    QList<Outcome> addAllOpenLoans();
    bool canAddAll() const { return m_mode == Mode::Return && m_view && !m_view->loans.isEmpty(); }

    // "删除选定".
    bool removeRow(int row);

    // "归还" or "续借". On success the desk is cleared.
    Outcome save();
    void clear();

    const std::optional<ReaderView>& reader() const { return m_view; }
    const QList<ReturnRow>& rows() const { return m_rows; }
    Totals totals() const { return totalsOf(m_rows); }
    int indexOf(const QString& number) const;

private:
    Outcome readerChecks() const;

    CirculationService& m_service;
    Mode m_mode;
    std::optional<ReaderView> m_view;
    QList<ReturnRow> m_rows;
};

} // namespace lendora::circulation
