/*
 * Factory functions that build the Outcome values the reader services return. Only done marks an
 * outcome as saved. dbError turns a database error into the shared reporter's notice, with an
 * error box as the fallback.
 */
#include "lending/readers/outcome.h"

namespace lendora::readers {

// With empty text the kind stays Ok, so nothing is shown but saved is still true. remove and
// clearPhoto rely on this.
Outcome Outcome::done(const QString& text) {
    Outcome out;
    if (!text.isEmpty()) {
        out.kind = Kind::MessageBox;
        out.icon = Icon::Information;
        out.text = text;
    }
    out.saved = true;
    return out;
}

Outcome Outcome::notice(const QString& text, Sound sound, int durationMs, Field focus, bool selectAll) {
    Outcome out;
    out.kind = Kind::Notice;
    out.text = text;
    out.sound = sound;
    out.durationMs = durationMs;
    out.focus = focus;
    out.selectAll = selectAll;
    return out;
}

Outcome Outcome::box(const QString& text, Icon icon, Field focus) {
    Outcome out;
    out.kind = Kind::MessageBox;
    out.text = text;
    out.icon = icon;
    out.focus = focus;
    return out;
}

// The reporter's text, sound and duration are copied over. If the reporter gives an empty notice,
// an error box with the save-failed text is used instead, and the focus stays where it is.
Outcome Outcome::dbError(const db::DbError& error) {
    const Notice n = db::ReportError(error);
    Outcome out;
    if (!n.isEmpty()) {
        out.kind = Kind::Notice;
        out.text = n.text;
        out.sound = n.sound;
        out.durationMs = n.durationMs;
    } else {
        // An error the reporter keeps quiet about still must not read as a success.
        out.kind = Kind::MessageBox;
        out.text = saveFailedText();
        out.icon = Icon::Error;
    }
    return out;
}

QString saveFailedText() {
    return QStringLiteral("保存失败！请检查服务器和网络是否正常！");
}

} // namespace lendora::readers
