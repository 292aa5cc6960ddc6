#pragma once

#include "lending/shell/mdimain.h"

#include <QHash>
#include <QString>

namespace lendora::shell {
class ShellPrompts;
}

namespace lendora::readers {

// The reader windows by menu key: "dictionary.readerTypes" (读者分类, a dialog), "readers.records"
// (读者管理), "readers.cardLoss" (读者借阅证挂失与解挂), "readers.deposit" (读者充值), "readers.refund"
// (读者退款) and "readers.fine" (罚款操作). The message boxes go to `prompts` (real boxes when null);
// "列表 &L" opens the list window of the main window `parent` when it is an MDIMain.
QHash<QString, shell::WindowOpener> readerWindows(shell::ShellPrompts* prompts = nullptr);

} // namespace lendora::readers
