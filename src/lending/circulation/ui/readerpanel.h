#pragma once

#include "lending/circulation/circulation.h"

#include <QGroupBox>

class QCheckBox;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace lendora::circulation {

// Widths of list columns are kept in twips, as the desk has always laid them out.
int twipsToPixels(int twips);
// A report-style list with the given captions and widths in twips.
QTreeWidget* makeList(const QString& objectName, const QList<QPair<QString, int>>& columns, QWidget* parent);
// Widens date columns that the window's font would cut ("2024-01…") to show a whole date.
void fitDateColumns(QTreeWidget* list, std::initializer_list<int> columns);
// Widens every column that cuts its caption or a row's text ("系统管…"); none gets narrower.
void widenToContents(QTreeWidget* list);

// The current-loans list "当前借阅" and how a reader's open loans fill it.
QTreeWidget* makeCurrentLoansList(QWidget* parent);
void fillCurrentLoans(QTreeWidget* list, const QList<CurrentLoan>& loans);
// The group "当前借阅" ("fraCurrent") around a new current-loans list, which `*list` receives.
QGroupBox* makeCurrentLoansBox(QWidget* parent, QTreeWidget** list);

// The buttons at the foot of a circulation window, to the right: the saving one with its caption
// ("cmdSave") and "退出" ("cmdExit").
struct SaveExitButtons {
    QHBoxLayout* row = nullptr;
    QPushButton* save = nullptr;
    QPushButton* exit = nullptr;
};
SaveExitButtons makeSaveExitButtons(const QString& saveCaption, QWidget* parent);

// The reader panel "读者信息" the three circulation windows share: the card number box (the only
// editable field), the reader's fields and photo, and his type's limits.
class ReaderPanel : public QGroupBox {
    Q_OBJECT

public:
    enum class Variant {
        Lending, // the tick box "无任何限制"; rate boxes stay empty
        Return,  // rate boxes filled; no tick box
        Renewal, // rate boxes filled and the tick box "无限制"
    };
    explicit ReaderPanel(Variant variant, QWidget* parent = nullptr);

    QLineEdit* numberBox() const { return m_number; }

    void showReader(const ReaderView& view);
    void setHeld(int books, int periodicals);
    // Empties the reader's fields and photo; the card number box keeps what was typed unless `all`.
    void clearReader(bool all);

private:
    Variant m_variant;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_sex = nullptr;
    QLineEdit* m_balance = nullptr;
    QLineEdit* m_state = nullptr;
    QLineEdit* m_type = nullptr;
    QDateEdit* m_validUntil = nullptr;
    QLabel* m_photo = nullptr;
    QCheckBox* m_unlimited = nullptr;
    // Per kind (book, periodical): count, days, renewals, renewal days, held, rent, fine.
    QList<QLineEdit*> m_limits[2];
};

} // namespace lendora::circulation
