#pragma once

#include "core/notice.h"
#include "lending/shell/desk.h"

namespace lendora::shell {

// What the options window "系统设置" edits: the `system` row and four values of the settings store.
struct OptionsForm {
    SystemOptions options;
    QString picturePath;  // System/PicPath
    QString backupPath;   // System/BackUpPath; empty means the program folder
    QString dataPathCopy; // System/txtdataPath, kept and saved back unchanged
    QString cekLinkDate;  // System/cekLinkDate, kept and saved back unchanged
};

// A number box as the window reads it: empty or not a number gives 0; a number beyond 32 bits is
// held at the limit.
qint32 numberFromBox(const QString& text);

// The options window's service.
class OptionsService {
public:
    explicit OptionsService(Desk& desk)
        : m_desk(desk) {}

    // The form as the window opens: the options from the run state, the three counters as the
    // database holds them now (other desks hand out numbers after this desk's login), the paths from
    // the settings store.
    db::DbResult<OptionsForm> open();

    // Saves `edited` (texts trimmed): a new `system` row when there is none, otherwise the row's options,
    // and only the counters the operator changed from `shown`, so a counter another desk advanced
    // meanwhile is not set back. The run state takes the saved values; the settings store the paths.
    db::DbStatus save(const OptionsForm& shown, const OptionsForm& edited);

    // The box after saving.
    static QString savedMessage();

private:
    Desk& m_desk;
};

} // namespace lendora::shell
