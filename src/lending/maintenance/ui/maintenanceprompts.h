#pragma once

#include <QString>

class QWidget;

namespace lendora::maintenance {

// The message boxes and file dialogs of the maintenance windows. The desk shows real ones
// (WidgetMaintenancePrompts); tests give the answers.
class MaintenancePrompts {
public:
    enum class Icon { Information, Warning, Question };
    virtual ~MaintenancePrompts() = default;

    // Yes/No; `noByDefault` makes No the default button. True for Yes.
    virtual bool askYesNo(QWidget* owner, const QString& text, Icon icon, bool noByDefault) = 0;
    // OK/Cancel; true for OK.
    virtual bool askOkCancel(QWidget* owner, const QString& text) = 0;
    virtual void inform(QWidget* owner, const QString& text, Icon icon) = 0;
    // File dialogs; empty when cancelled.
    virtual QString chooseOpenFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual QString chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                                   const QString& filter) = 0;

protected:
    MaintenancePrompts() = default;
    MaintenancePrompts(const MaintenancePrompts&) = default;
    MaintenancePrompts& operator=(const MaintenancePrompts&) = default;
};

class WidgetMaintenancePrompts final : public MaintenancePrompts {
public:
    bool askYesNo(QWidget* owner, const QString& text, Icon icon, bool noByDefault) override;
    bool askOkCancel(QWidget* owner, const QString& text) override;
    void inform(QWidget* owner, const QString& text, Icon icon) override;
    QString chooseOpenFile(QWidget* owner, const QString& title, const QString& filter) override;
    QString chooseSaveFile(QWidget* owner, const QString& title, const QString& suggested,
                           const QString& filter) override;
};

} // namespace lendora::maintenance
