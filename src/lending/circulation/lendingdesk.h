#pragma once

#include "lending/circulation/circulationservice.h"

#include <QList>

#include <optional>

namespace lendora::circulation {

// The state of the lending window without its widgets: the reader shown and the lending list.
// The window binds its boxes and lists to it and shows the outcomes it returns.
class LendingDesk {
public:
    explicit LendingDesk(CirculationService& service)
        : m_service(service) {}
    Q_DISABLE_COPY_MOVE(LendingDesk)

    struct Lookup {
        Outcome outcome; // of the lookup itself
        // Rows already in the list are checked again against the new reader: a row that fails is
        // removed and its refusal listed here (repeats of one refusal once); a row lent to him before
        // stays and its question is listed, and the window drops it with removeItem() on No.
        QList<Outcome> recheck;
    };
    // Enter in the card number box. On a refusal no reader is shown any more (the list stays).
    Lookup lookupReader(const QString& typedNumber);

    // Enter in the item number box: the checks in the desk's order. Ok adds a row. A question
    // outcome means: ask, and on Yes call again with `borrowedBeforeConfirmed`.
    Outcome addItem(const QString& typedNumber, ItemKind kind, bool borrowedBeforeConfirmed = false);

    // "删除选定".
    bool removeRow(int row);
    bool removeItem(const QString& number);

    // "借出". On success the desk is cleared.
    Outcome save();
    void clear();

    const std::optional<ReaderView>& reader() const { return m_view; }
    const QList<LendingRow>& rows() const { return m_rows; }
    // The reader's loans of that kind plus the rows of the list: what the limit is tested against.
    int held(ItemKind kind) const;
    // Position (0-based) of a number in the list, or -1.
    int indexOf(const QString& number) const;

private:
    Outcome readerChecks() const;

    CirculationService& m_service;
    std::optional<ReaderView> m_view;
    QList<LendingRow> m_rows;
};

} // namespace lendora::circulation
