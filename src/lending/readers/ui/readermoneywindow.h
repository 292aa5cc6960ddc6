// ReaderMoneyWindow is the form fDZCZ.
#pragma once

#include "lending/readers/accountservice.h"
#include "lending/shell/desk.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace lendora::shell {
class ShellPrompts;
}

namespace lendora::readers {

class ReaderFields;
class ReaderSearch;

// The three money windows: 读者充值 (ReaderMoneyWindow), 读者退款 (fDZTK) and 罚款操作 (fDZFK). A reader is picked
// from the search, the amount typed, and "确定 &A" books it and clears the window for the next one.
class ReaderMoneyWindow : public QWidget {
    Q_OBJECT
public:
    ReaderMoneyWindow(AccountOperation operation, shell::Desk& desk, shell::ShellPrompts& prompts,
                      QWidget* parent = nullptr);
    ~ReaderMoneyWindow() override;

    AccountOperation operation() const { return m_operation; }

private:
    void search();
    void rowClicked();
    void confirm();
    void clearAll();

    AccountOperation m_operation;
    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    ReaderSearch* m_search = nullptr;
    ReaderFields* m_card = nullptr;
    QLineEdit* TxtCZJE = nullptr;
    QLineEdit* TxtCZBZ = nullptr;
    QComboBox* CboFKYY = nullptr;
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdAdd = nullptr;
    QPushButton* cmdClose = nullptr;
};

} // namespace lendora::readers
