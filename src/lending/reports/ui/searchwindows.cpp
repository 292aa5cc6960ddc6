/*
 * Builds the menu-key table of window openers for the reporting windows. Each opener returns null
 * without a database. Otherwise it makes a ListsHolder that wraps the list service or the main
 * window, and hands the holder's DeskSearchLists to the new window through Services. The holder is
 * reparented to the window, so it lives exactly as long as the window does. Live views use a
 * holder only for one call and open no window of their own.
 */
#include "lending/reports/ui/searchwindows.h"

#include "lending/reports/liveviews.h"
#include "lending/reports/ui/fcount.h"
#include "lending/reports/ui/ffinddz.h"
#include "lending/reports/ui/ffindfy.h"
#include "lending/reports/ui/ffindjl.h"
#include "lending/reports/ui/ffindqk.h"
#include "lending/reports/ui/ffindyq.h"
#include "lending/reports/ui/listservice.h"

namespace lendora::reports {

namespace {

// The window's way to the list window, living as long as the window.
class ListsHolder : public QObject {
public:
    ListsHolder(ListService* service, shell::MDIMain* main)
        : lists(service, main) {}
    DeskSearchLists lists;
};

ListsHolder* makeLists(const ListServiceFinder& finder, shell::Desk& desk, QWidget* parent) {
    // The finder is asked first, then the parent's descendants are searched. The holder may end up
    // with neither a service nor a main window, in which case its showList returns null.
    ListService* service = finder ? finder(desk, parent) : nullptr;
    if (!service && parent) {
        service = parent->findChild<ListService*>();
    }
    // The holder starts without a parent; every caller either reparents it or deletes it.
    return new ListsHolder(service, qobject_cast<shell::MDIMain*>(parent));
}

template <class Window, class... Extra>
shell::WindowOpener searchWindow(const ListServiceFinder& finder, Extra... extra) {
    // The extra constructor arguments are copied into the opener and passed between the services
    // and the parent on every call.
    return [finder, extra...](shell::Desk& desk, QWidget* parent) -> QWidget* {
        if (!desk.database()) {
            return nullptr;
        }
        ListsHolder* holder = makeLists(finder, desk, parent);
        auto* window = new Window(SearchWindow::Services{*desk.database(), desk.clock(), desk.notices(), holder->lists},
                                  extra..., parent);
        // Reparenting ties the holder to the window, so the SearchLists reference in Services
        // stays valid until the window is deleted.
        holder->setParent(window);
        return window;
    };
}

template <class Window>
shell::WindowOpener statisticsWindow(const ListServiceFinder& finder) {
    return [finder](shell::Desk& desk, QWidget* parent) -> QWidget* {
        if (!desk.database()) {
            return nullptr;
        }
        ListsHolder* holder = makeLists(finder, desk, parent);
        auto* window = new Window(StatisticsWindow::Services{*desk.database(), desk.clock(), desk.notices(),
                                                             holder->lists, desk.CurrentOperatorName()},
                                  parent);
        holder->setParent(window);
        return window;
    };
}

shell::WindowOpener liveViewOpener(const ListServiceFinder& finder, const QString& key) {
    return [finder, key](shell::Desk& desk, QWidget* parent) -> QWidget* {
        if (!desk.database()) {
            return nullptr;
        }
        // No window takes ownership here, so unique_ptr deletes the holder when the opener
        // returns.
        std::unique_ptr<ListsHolder> holder(makeLists(finder, desk, parent));
        // The view's statement is built for the clock's current day.
        const LiveView view = liveView(key, desk.clock().today());
        holder->lists.showList(view.statement, view.title, view.subtotalsOn);
        // The list window is already in place; there is no window of its own to open.
        return nullptr;
    };
}

} // namespace

QHash<QString, shell::WindowOpener> searchWindows(ListServiceFinder lists, ClassPicker classPicker) {
    QHash<QString, shell::WindowOpener> openers;
    for (const QString& key : liveViewKeys()) {
        openers.insert(key, liveViewOpener(lists, key));
    }
    openers.insert(QStringLiteral("search.books"), searchWindow<fFindTS>(lists, classPicker));
    openers.insert(QStringLiteral("search.periodicals"), searchWindow<fFindQK>(lists));
    openers.insert(QStringLiteral("search.readers"), [lists](shell::Desk& desk, QWidget* parent) -> QWidget* {
        if (!desk.database()) {
            return nullptr;
        }
        QStringList departments;
        QStringList types;
        // Without lookups both lists stay empty and the window still opens.
        if (desk.lookups()) {
            departments = desk.lookups()->values(QStringLiteral("部门"), QStringLiteral("部门"));
            types = desk.lookups()->values(QStringLiteral("读者类型"), QStringLiteral("类型名称"));
        }
        ListsHolder* holder = makeLists(lists, desk, parent);
        auto* window =
            new fFindDZ(SearchWindow::Services{*desk.database(), desk.clock(), desk.notices(), holder->lists},
                        departments, types, parent);
        holder->setParent(window);
        return window;
    });
    openers.insert(QStringLiteral("search.loans"), searchWindow<fFindJL>(lists));
    openers.insert(QStringLiteral("search.ledger"), searchWindow<fFindFY>(lists));
    openers.insert(QStringLiteral("search.overdue"), [lists](shell::Desk& desk, QWidget* parent) -> QWidget* {
        // Reuses the generic opener, so the database check and the holder setup are shared.
        QWidget* window = searchWindow<fFindYQ>(lists)(desk, parent);
        // With "显示逾期未还" the window searches as soon as it opens.
        if (auto* overdue = qobject_cast<fFindYQ*>(window); overdue && desk.options().showOverdue) {
            overdue->search();
        }
        return window;
    });
    openers.insert(QStringLiteral("statistics.loans"), statisticsWindow<fCount>(lists));
    openers.insert(QStringLiteral("statistics.classes"), statisticsWindow<fCountFLTJ>(lists));
    return openers;
}

} // namespace lendora::reports
