// CardLossWindow is the form fDZZX.
#pragma once

#include "lending/readers/cardlossservice.h"
#include "lending/shell/desk.h"

#include <QWidget>

class QPushButton;

namespace lendora::shell {
class ShellPrompts;
}

namespace lendora::readers {

class ReaderFields;
class ReaderSearch;

// 读者借阅证挂失与解挂: reports a reader's card lost and releases it again.
class CardLossWindow : public QWidget {
    Q_OBJECT
public:
    // Calls windowOpened on the desk; the destructor balances it with windowClosed.
    CardLossWindow(shell::Desk& desk, shell::ShellPrompts& prompts, QWidget* parent = nullptr);
    ~CardLossWindow() override;

private:
    void rowClicked();
    void setButtons(const std::optional<QString>& state);
    void change(bool lost);
    void cancel();

    shell::Desk& m_desk;
    shell::ShellPrompts& m_prompts;
    // Built on the desk's database in the constructor; performs reportLost and release.
    CardLossService m_service;
    ReaderSearch* m_search = nullptr;
    ReaderFields* m_card = nullptr;
    // cmdEdit is 挂失 and CmdJG is 解挂, both enabled from the reader's state.
    QPushButton* cmdEdit = nullptr;
    QPushButton* CmdJG = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdClose = nullptr;
};

} // namespace lendora::readers
