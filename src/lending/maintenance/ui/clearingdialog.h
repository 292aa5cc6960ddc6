// ClearingDialog is the form fClearData.
#pragma once

#include "lending/maintenance/clearing.h"
#include "lending/shell/desk.h"

#include <QDialog>

namespace lendora::maintenance {

class MaintenancePrompts;

// The clearing window "数据维护": nine buttons, each emptying its tables after two questions, in
// one transaction, and only while no other data window is open. Counts as an open data window
// itself.
class ClearingDialog : public QDialog {
    Q_OBJECT
public:
    ClearingDialog(shell::Desk& desk, MaintenancePrompts& prompts, QWidget* parent = nullptr);
    ~ClearingDialog() override;
    Q_DISABLE_COPY_MOVE(ClearingDialog)

    // What a button does; the outcome when the statements ran or were refused, nothing when the
    // operator said No.
    std::optional<ClearOutcome> clear(ClearTarget target);

private:
    shell::Desk& m_desk;
    MaintenancePrompts& m_prompts;
};

} // namespace lendora::maintenance
