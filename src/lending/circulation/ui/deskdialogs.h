#pragma once

#include "core/noticesink.h"
#include "lending/circulation/circulation.h"

#include <QString>

#include <functional>

class QLineEdit;
class QTreeWidget;
class QWidget;

namespace lendora::circulation {

// The message boxes of the circulation windows. Tests set a handler that records each box and
// answers questions; without one, real modal boxes are shown.
class DeskDialogs {
public:
    struct Request {
        Outcome::Kind kind = Outcome::Kind::MessageBox; // MessageBox or Question
        Outcome::Icon icon = Outcome::Icon::None;
        QString text;
    };
    // Returns the answer to a question (true = Yes); ignored for plain boxes.
    using Handler = std::function<bool(const Request&)>;

    static void setHandler(Handler handler);
    static void resetHandler() { setHandler({}); }

    static void inform(QWidget* parent, const Outcome& outcome);
    static bool ask(QWidget* parent, const Outcome& outcome);
};

// The widgets an outcome may point at.
struct OutcomeTargets {
    QWidget* window = nullptr;
    QLineEdit* readerNumber = nullptr;
    QLineEdit* itemNumber = nullptr;
    QTreeWidget* list = nullptr;
};

// Shows an outcome as the desk does: a pop-up notice through the sink, a message box, or a question
// (whose answer is returned; other kinds return true). Then selects the list row it names and moves
// the focus where it says.
bool presentOutcome(const Outcome& outcome, shell::NoticeSink& notices, const OutcomeTargets& targets);

} // namespace lendora::circulation
