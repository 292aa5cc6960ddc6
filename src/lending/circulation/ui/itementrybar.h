#pragma once

#include "lending/circulation/circulation.h"

#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace lendora::circulation {

// The item entry of the circulation windows: the book/periodical number box (TxtFindBH, scanner
// input ending in Enter), the hint beside it and the kind box (CboLX), then the window's own
// buttons on the right. The number box starts disabled: it opens once a reader is shown.
class ItemEntryBar : public QWidget {
    Q_OBJECT

public:
    explicit ItemEntryBar(QWidget* parent = nullptr);

    QLineEdit* numberBox() const { return m_number; }
    QComboBox* kindBox() const { return m_kind; }
    // The kind the kind box shows.
    ItemKind kind() const;
    // Puts `button` at the right end, after the buttons added before.
    void addButton(QPushButton* button);

private:
    QHBoxLayout* m_layout = nullptr;
    QLineEdit* m_number = nullptr;
    QComboBox* m_kind = nullptr;
};

} // namespace lendora::circulation
