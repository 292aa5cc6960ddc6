/*
 * Builds the openers, keyed by menu key, for the catalogue's windows: the class dictionary, each
 * simple and keyed dictionary, and a record window and a withdrawal window for books and for
 * periodicals. Every window takes its prompts from cataloguePrompts, which hands out the prompts
 * passed to setCataloguePrompts, or one shared WidgetPrompts while none are set. Record and keyed
 * dictionary windows also get a callback that shows an SQL list in their main window, and record
 * windows one that opens the class picker.
 */
#include "lending/catalogue/ui/cataloguewindows.h"

#include "lending/catalogue/ui/classwindows.h"
#include "lending/catalogue/ui/dictionarywindows.h"
#include "lending/catalogue/ui/itemwindow.h"
#include "lending/catalogue/ui/withdrawalwindow.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

namespace {

// Null until setCataloguePrompts is given a pointer; passing null again brings back the widget
// prompts.
shell::ShellPrompts* g_prompts = nullptr;

// The list window of the main window the catalogue window belongs to.
ListShower listShower(shell::Desk& desk, QWidget* parent) {
    // Held as a QPointer so the callback does nothing once the main window is gone, and also when
    // no ancestor of `parent` is an MDIMain.
    QPointer<shell::MDIMain> main;
    for (QWidget* w = parent; w != nullptr; w = w->parentWidget()) {
        if (auto* m = qobject_cast<shell::MDIMain*>(w)) {
            main = m;
            break;
        }
    }
    Q_UNUSED(desk);
    return [main](const QString& sql, const QString& title) {
        if (main) {
            main->showSqlList(sql, title);
        }
    };
}

// The desk is captured by reference, so it must outlive every window holding this callback.
ClassPickerOpener classPicker(shell::Desk& desk) {
    return
        [&desk](QWidget* caller, const QString& purpose, std::function<void(const QString&, const QString&)> picked) {
            openClassPicker(desk, caller, purpose, std::move(picked));
        };
}

} // namespace

shell::ShellPrompts& cataloguePrompts() {
    // Built on the first call and shared by every catalogue window from then on.
    static shell::WidgetPrompts real;
    return g_prompts != nullptr ? *g_prompts : real;
}

void setCataloguePrompts(shell::ShellPrompts* prompts) {
    g_prompts = prompts;
}

QWidget* openClassPicker(shell::Desk& desk, QWidget* caller, const QString& purpose,
                         std::function<void(const QString& name, const QString& number)> picked) {
    auto* picker = new FTSFLXZ(desk, cataloguePrompts(), purpose, std::move(picked), caller);
    // A separate top-level window, though still owned by `caller`; it deletes itself when closed.
    picker->setWindowFlag(Qt::Window);
    picker->setAttribute(Qt::WA_DeleteOnClose);
    picker->show();
    return picker;
}

QHash<QString, shell::WindowOpener> catalogueWindows() {
    QHash<QString, shell::WindowOpener> openers;
    openers.insert(u"dictionary.classes"_s, [](shell::Desk& desk, QWidget* parent) -> QWidget* {
        return new FTSFL(desk, cataloguePrompts(), parent);
    });
    for (const SimpleDictionary& d : simpleDictionaries()) {
        const SimpleDictionary* dictionary = &d;
        openers.insert(d.menuKey, [dictionary](shell::Desk& desk, QWidget* parent) -> QWidget* {
            return new SimpleDictionaryWindow(desk, cataloguePrompts(), *dictionary, parent);
        });
    }
    for (const KeyedDictionary* d : {&shelfDictionary(), &publisherDictionary()}) {
        openers.insert(d->menuKey, [d](shell::Desk& desk, QWidget* parent) -> QWidget* {
            return new KeyedDictionaryWindow(desk, cataloguePrompts(), *d, listShower(desk, parent), parent);
        });
    }
    for (const ItemKind* kind : {&bookKind(), &periodicalKind()}) {
        // Each kind gets its own pair of menu keys, one for its record window and one for its
        // withdrawal window.
        const QString key = kind->id == ItemKind::Book ? u"catalogue.books"_s : u"catalogue.periodicals"_s;
        openers.insert(key, [kind](shell::Desk& desk, QWidget* parent) -> QWidget* {
            return new ItemWindow(desk, cataloguePrompts(), *kind, listShower(desk, parent), classPicker(desk), parent);
        });
        const QString withdrawal =
            kind->id == ItemKind::Book ? u"catalogue.bookWithdrawal"_s : u"catalogue.periodicalWithdrawal"_s;
        openers.insert(withdrawal, [kind](shell::Desk& desk, QWidget* parent) -> QWidget* {
            return new WithdrawalWindow(desk, cataloguePrompts(), *kind, parent);
        });
    }
    return openers;
}

} // namespace lendora::catalogue
