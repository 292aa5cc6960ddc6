#pragma once

#include "lending/shell/shellprompts.h"

#include <optional>

namespace lendora::test {

// Answers No to every question and nothing to every input box or file dialog: a desk driven by a
// test that asks nothing of the operator.
class QuietPrompts final : public shell::ShellPrompts {
public:
    bool askYesNo(QWidget*, const QString&) override { return false; }
    std::optional<QString> askText(QWidget*, const QString&, bool) override { return std::nullopt; }
    void inform(QWidget*, const QString&) override {}
    QString chooseFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
};

} // namespace lendora::test
