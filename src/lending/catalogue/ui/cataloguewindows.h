#pragma once

#include "lending/shell/mdimain.h"
#include "lending/shell/shellprompts.h"

#include <QHash>
#include <QString>

#include <functional>

namespace lendora::catalogue {

// The catalogue's windows by menu key: "dictionary.classes" (FTSFL), "dictionary.locations" (fCFDD),
// "dictionary.publishers" (fCBS), the six one-column lists ("dictionary.sites", "dictionary.languages",
// "dictionary.departments", "dictionary.formats", "dictionary.secrecy", "dictionary.regions"),
// "catalogue.books" (fTSGL), "catalogue.periodicals" (fQKGL), "catalogue.bookWithdrawal" (fTSZX) and
// "catalogue.periodicalWithdrawal" (fQKZX). The main window checks the rights before it calls them.
QHash<QString, shell::WindowOpener> catalogueWindows();

// Opens the class picker FTSFLXZ as a window of its own over `caller`. `purpose` is what its hidden
// label holds ("书籍", "期刊", "书籍查询"); "选定" calls `picked` with the class name and number.
QWidget* openClassPicker(shell::Desk& desk, QWidget* caller, const QString& purpose,
                         std::function<void(const QString& name, const QString& number)> picked);

// The message boxes the catalogue windows show; tests put their own in place (null: the real ones).
shell::ShellPrompts& cataloguePrompts();
void setCataloguePrompts(shell::ShellPrompts* prompts);

} // namespace lendora::catalogue
