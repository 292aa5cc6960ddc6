#pragma once

#include "core/notice.h"
#include "db/dberror.h"

#include <QString>

namespace lendora::readers {

// The fields of the reader windows an outcome may move the focus to.
enum class Field {
    Keep,
    SearchNumber, // the search's reader number box
    Number,
    Name,
    Type,
    State,
    Balance,
    Amount,
    Reason,
    TypeName,
    TypeValidity,
    TypeFirstCount,
};

// What a reader service hands back to its window: nothing to show, a pop-up notice, or a message box,
// with the field that gets the focus afterwards.
struct Outcome {
    enum class Kind { Ok, Notice, MessageBox };
    enum class Icon { None, Information, Error };

    Kind kind = Kind::Ok;
    QString text;
    Sound sound = Sound::None;
    int durationMs = 0;
    Icon icon = Icon::None;
    Field focus = Field::Keep;
    bool selectAll = false; // select the focused box's whole text
    bool saved = false;     // the operation was written

    bool isOk() const { return kind == Kind::Ok; }
    Notice toNotice() const { return {text, durationMs, sound}; }

    static Outcome ok() { return {}; }
    // A save that went through, with the message box that says so (empty: none).
    static Outcome done(const QString& text = {});
    static Outcome notice(const QString& text, Sound sound, int durationMs, Field focus = Field::Keep,
                          bool selectAll = false);
    static Outcome box(const QString& text, Icon icon = Icon::None, Field focus = Field::Keep);
    // A database failure as the shared error reporter words it.
    static Outcome dbError(const db::DbError& error);
};

// The message the money windows show when a transaction was rolled back.
QString saveFailedText();

} // namespace lendora::readers
