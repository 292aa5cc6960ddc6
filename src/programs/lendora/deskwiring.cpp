#include "programs/lendora/deskwiring.h"

#include "core/paths.h"
#include "lending/catalogue/ui/cataloguewindows.h"
#include "lending/circulation/ui/circulationwindows.h"
#include "lending/maintenance/ui/maintenancewindows.h"
#include "lending/readers/ui/readerwindows.h"
#include "lending/reports/listhost.h"
#include "lending/reports/ui/labelwindow.h"
#include "lending/reports/ui/listservice.h"
#include "lending/reports/ui/searchwindows.h"
#include "lending/shell/deskstartup.h"
#include "lending/shell/mdimain.h"

#include <QAbstractItemView>
#include <QEventLoop>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

#include <climits>

namespace lendora::programs {

namespace {

using lendora::shell::Desk;
using lendora::shell::ListOpener;
using lendora::shell::MDIMain;
using lendora::shell::WindowOpener;

// The main window as the list window's host, and the one list service of the desk. Both live as
// children of the main window; the service is made again when the desk reconnected.
class DeskLists : public QObject, public lendora::reports::ListHost {
public:
    DeskLists(Desk& desk, MDIMain* main)
        : QObject(main)
        , m_desk(desk)
        , m_main(main)
        , m_service(new lendora::reports::ListService(*desk.database(), desk.settings(), desk.notices(), *this,
                                                      lendora::programFile(QStringLiteral("print.dat")), nullptr, this))
        , m_database(desk.database()) {
        setObjectName(QLatin1String(kName));
    }
    ~DeskLists() override { delete m_cancel.data(); }
    Q_DISABLE_COPY_MOVE(DeskLists)

    // The desk's list service for its current connection; null without a connection.
    static lendora::reports::ListService* of(Desk& desk, QWidget* parent) {
        auto* main = qobject_cast<MDIMain*>(parent);
        if (!main || !desk.database()) {
            return nullptr;
        }
        // Found by name: without a meta-object of its own, a search by type would take any child.
        auto* lists =
            dynamic_cast<DeskLists*>(main->findChild<QObject*>(QLatin1String(kName), Qt::FindDirectChildrenOnly));
        if (lists && lists->m_database != desk.database()) {
            delete lists;
            lists = nullptr;
        }
        if (!lists) {
            lists = new DeskLists(desk, main);
        }
        return lists->m_service;
    }

    void addSubWindow(QWidget* window) override { m_main->addChildWindow(window); }
    void setActiveList(QAbstractItemView* list, const QString& title) override {
        list->setProperty(kTitle, title);
        m_main->setActiveList(list);
    }
    void setStatusText(const QString& text) override { m_main->setStatusText(text); }
    void setProgress(qint64 done, qint64 total) override {
        QProgressBar* bar = m_main->progressBar();
        if (total < 0) {
            bar->hide();
            return;
        }
        bar->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
        bar->setValue(static_cast<int>(std::min<qint64>(done, INT_MAX)));
        bar->show();
    }
    void setCancelHandler(std::function<void()> cancel) override {
        if (!m_cancel) {
            m_cancel = new QToolButton;
            m_cancel->setObjectName(QStringLiteral("cmdCancelOutput"));
            m_cancel->setText(QStringLiteral("取消"));
            m_cancel->setToolTip(QStringLiteral("停止输出列表"));
            m_main->statusBar()->addWidget(m_cancel);
            connect(m_cancel, &QToolButton::clicked, this, [this] {
                if (m_onCancel) {
                    m_onCancel();
                }
            });
        }
        m_onCancel = std::move(cancel);
        m_cancel->setVisible(static_cast<bool>(m_onCancel));
    }
    QString operatorName() const override { return m_desk.CurrentOperatorName(); }

    static constexpr const char* kTitle = "listTitle";
    static constexpr const char* kName = "deskLists";

private:
    Desk& m_desk;
    MDIMain* m_main;
    lendora::reports::ListService* m_service;
    lendora::db::Database* m_database;
    QPointer<QToolButton> m_cancel; // beside the progress bar, owned by the status bar
    std::function<void()> m_onCancel;
};

// The list context menu's output entries act on the active list under its title.
WindowOpener listOutput(bool (lendora::reports::ListService::*output)(QAbstractItemView*, const QString&)) {
    return [output](Desk& desk, QWidget* parent) -> QWidget* {
        auto* main = qobject_cast<MDIMain*>(parent);
        QAbstractItemView* list = main != nullptr ? main->activeList() : nullptr;
        lendora::reports::ListService* service = DeskLists::of(desk, parent);
        if (list && service) {
            (service->*output)(list, list->property(DeskLists::kTitle).toString());
        }
        return nullptr;
    };
}

// 条码标签打印, from the menu, or over the active list's rows from its context menu.
WindowOpener labelWindow(bool fromList) {
    return [fromList](Desk& desk, QWidget* parent) -> QWidget* {
        if (!desk.database() || !desk.demandRight(QStringLiteral("报表打印"))) {
            return nullptr;
        }
        lendora::reports::ListNumbers rows;
        if (fromList) {
            auto* main = qobject_cast<MDIMain*>(parent);
            rows = lendora::reports::numbersOfList(main != nullptr ? main->activeList() : nullptr);
            if (rows.numbers.isEmpty()) {
                desk.notices().show({QStringLiteral("这个列表中没有书籍编号或读者编号"), 3000, Sound::Refusal});
                return nullptr;
            }
        }
        auto* window =
            new lendora::reports::LabelWindow(*desk.database(), desk.settings(), desk.notices(), desk.clock(), parent);
        if (fromList) {
            window->setNumbers(rows.numbers, rows.readers);
        }
        return window;
    };
}

// The book search's class picker: the catalogue's FTSFLXZ over the search window, waited for
// until the operator picked a class or closed it.
lendora::reports::ClassPicker classPickerOf(Desk& desk) {
    return [&desk](QWidget* parent, const QString& tag, QString* number, QString* name) {
        bool chosen = false;
        QPointer<QWidget> picker = lendora::catalogue::openClassPicker(
            desk, parent, tag, [&](const QString& pickedName, const QString& pickedNumber) {
                *name = pickedName;
                *number = pickedNumber;
                chosen = true;
            });
        if (!picker) {
            return false;
        }
        picker->hide();
        picker->setWindowModality(Qt::ApplicationModal);
        picker->show();
        QEventLoop loop;
        QObject::connect(picker, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
        return chosen;
    };
}

// A window's "list" button: the statement in the desk's list window, which prints and exports it.
lendora::circulation::ShowList sqlListOf(Desk& desk, QWidget* parent) {
    return [&desk, parent](const QString& sql, const QString& title, const QVariantList& params) {
        if (lendora::reports::ListService* service = DeskLists::of(desk, parent)) {
            service->ShowSqlList(sql, title, params);
        }
    };
}

} // namespace

// The windows of the desk's subsystems by menu key (the keys are listed in
// lending/shell/menutable.h); entries without a window tell the operator that the function comes
// in a later version.
QHash<QString, WindowOpener> deskWindows() {
    namespace circulation = lendora::circulation;
    // The circulation windows take the connection, the clock and the notices when they open; the
    // operator and the holding mode they read from the desk at every save.
    const auto circulationWindow = [](auto create) -> WindowOpener {
        return [create](Desk& desk, QWidget* parent) -> QWidget* {
            if (!desk.database()) {
                return nullptr;
            }
            return create(*desk.database(), desk.clock(), desk.notices(), circulation::deskSession(desk), parent);
        };
    };
    QHash<QString, WindowOpener> openers{
        {QStringLiteral("circulation.borrow"), circulationWindow(&circulation::createBorrowWindow)},
        {QStringLiteral("circulation.return"), circulationWindow(&circulation::createReturnWindow)},
        {QStringLiteral("circulation.renew"), circulationWindow(&circulation::createRenewWindow)},
        {QStringLiteral("circulation.calendar"),
         [](Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? circulation::createCalendarWindow(*desk.database(), desk.clock(), parent)
                                    : nullptr;
         }},
        {QStringLiteral("circulation.extend"),
         [](Desk& desk, QWidget* parent) -> QWidget* {
             if (!desk.database()) {
                 return nullptr;
             }
             return circulation::createExtensionWindow(
                 *desk.database(), desk.clock(), [&desk] { return desk.CurrentOperatorName(); },
                 sqlListOf(desk, parent), parent);
         }},
        {QStringLiteral("circulation.notices"),
         [](Desk& desk, QWidget* parent) -> QWidget* {
             return desk.database() ? circulation::createNoticesWindow(*desk.database(), desk.clock(),
                                                                       sqlListOf(desk, parent), parent)
                                    : nullptr;
         }},
        {QStringLiteral("list.preview"), listOutput(&lendora::reports::ListService::previewList)},
        {QStringLiteral("list.print"), listOutput(&lendora::reports::ListService::printList)},
        {QStringLiteral("list.export"), listOutput(&lendora::reports::ListService::exportList)},
        {QStringLiteral("print.labels"), labelWindow(false)},
        {QStringLiteral("list.labels"), labelWindow(true)},
    };
    openers.insert(lendora::readers::readerWindows());
    openers.insert(lendora::catalogue::catalogueWindows());
    openers.insert(lendora::maintenance::maintenanceWindows());
    // The search windows send long results to the desk's list window; the book search picks its
    // class with the catalogue's picker, made for the desk the window opens on.
    const lendora::reports::ListServiceFinder lists = &DeskLists::of;
    const QHash<QString, WindowOpener> searches = lendora::reports::searchWindows(lists);
    for (auto it = searches.cbegin(); it != searches.cend(); ++it) {
        const QString key = it.key();
        if (key == QStringLiteral("search.books")) {
            openers.insert(key, [lists, key](Desk& desk, QWidget* parent) -> QWidget* {
                return lendora::reports::searchWindows(lists, classPickerOf(desk)).value(key)(desk, parent);
            });
        } else {
            openers.insert(key, it.value());
        }
    }
    return openers;
}

// ShowSqlList: the one shared list window.
QHash<QString, ListOpener> deskListWindows() {
    return {{QStringLiteral("list.sql"),
             [](Desk& desk, QWidget* parent, const QString& sql, const QString& title,
                const QVariantList& params) -> QWidget* {
                 lendora::reports::ListService* service = DeskLists::of(desk, parent);
                 return service ? service->ShowSqlList(sql, title, params) : nullptr;
             }}};
}

void wireDesk(shell::MDIMain& main) {
    shell::DeskStartup::wire(main, deskWindows(), deskListWindows());
}

} // namespace lendora::programs
