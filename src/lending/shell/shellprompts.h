#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace lendora::shell {

// The message boxes, input boxes and file dialogs of the shell's windows. The desk shows real
// ones (WidgetPrompts); tests give the answers.
class ShellPrompts {
public:
    virtual ~ShellPrompts() = default;

    // Question box with the question icon and Yes/No; true for Yes.
    virtual bool askYesNo(QWidget* owner, const QString& text) = 0;
    // Input box; nothing when cancelled. `secret` hides what is typed.
    virtual std::optional<QString> askText(QWidget* owner, const QString& prompt, bool secret) = 0;
    // Message box with the information icon.
    virtual void inform(QWidget* owner, const QString& text) = 0;
    // Message box with the error icon. Answers that only record the texts may leave it to inform().
    virtual void alert(QWidget* owner, const QString& text) { inform(owner, text); }
    // File-open dialog; empty when cancelled.
    virtual QString chooseFile(QWidget* owner, const QString& title, const QString& filter, const QString& start) = 0;
    // Folder browser; empty when cancelled.
    virtual QString chooseFolder(QWidget* owner, const QString& title, const QString& start) = 0;

protected:
    ShellPrompts() = default;
    ShellPrompts(const ShellPrompts&) = default;
    ShellPrompts& operator=(const ShellPrompts&) = default;
};

class WidgetPrompts final : public ShellPrompts {
public:
    bool askYesNo(QWidget* owner, const QString& text) override;
    std::optional<QString> askText(QWidget* owner, const QString& prompt, bool secret) override;
    void inform(QWidget* owner, const QString& text) override;
    void alert(QWidget* owner, const QString& text) override;
    QString chooseFile(QWidget* owner, const QString& title, const QString& filter, const QString& start) override;
    QString chooseFolder(QWidget* owner, const QString& title, const QString& start) override;
};

} // namespace lendora::shell
