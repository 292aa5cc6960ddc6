#pragma once

#include "core/noticesink.h"
#include "db/database.h"
#include "db/settings.h"
#include "lending/reports/listhost.h"
#include "lending/reports/listsession.h"
#include "lending/reports/printsetupstore.h"
#include "lending/reports/ui/listoutput.h"
#include "lending/reports/ui/reportprompts.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractItemView;

namespace lendora::reports {

class ListWindow;
class RecordSetPreview;

// What the desk's main wires once: ShowSqlList and the one list window, and the print, preview and
// output entry points the list context menu calls for any list view. The host is the main window.
class ListService : public QObject {
    Q_OBJECT
public:
    // `printSetupPath`: print.dat (programFile("print.dat") in the desk). `prompts`: the dialogs;
    // the real ones when null.
    ListService(db::Database& db, db::SettingsStore& settings, shell::NoticeSink& notices, ListHost& host,
                const QString& printSetupPath, ReportPrompts* prompts = nullptr, QObject* parent = nullptr);
    ~ListService() override;
    Q_DISABLE_COPY_MOVE(ListService)

    // Runs the statement and shows its result in the list window under the title; returns the
    // window, or null after the error's notice. `params` are bound (callers build statements with
    // bound values; the SQL entry of the main window passes the operator's own statement).
    QWidget* ShowSqlList(const QString& statement, const QString& title, const QVariantList& params = {});

    // The list window (made on first use) and its state.
    ListWindow* listWindow();
    ListSession& session() { return m_session; }

    // The list context menu's "预览 &V", "打印 &P", "输出 &O" on any list, titled with its tag. For
    // the list window's own list they cover the whole result behind it, as the list shows it
    // (visible columns, serial numbers, with subtotals a closing total), read a page at a time
    // with the progress bar and its cancel button while the window keeps its page. A print or
    // preview whose columns do not fit across a page offers the column chooser first; a preview
    // of more than 5000 rows asks first.
    bool previewList(QAbstractItemView* list, const QString& title);
    bool printList(QAbstractItemView* list, const QString& title);
    bool exportList(QAbstractItemView* list, const QString& title);
    // A statistic: report printing in preview, with the statistic's own lines.
    bool printReport(const QString& title, const QStringList& captions, const QStringList& cells,
                     const ReportLines& lines);
    // Whether an output of the whole result is running.
    bool isOutputting() const { return m_outputting; }

    // "打印全部 &A" of the list window: the record-set preview on the list's result.
    RecordSetPreview* printAll();

    ListOutput& output() { return m_output; }
    PrintSetupStore& printSetups() { return m_setups; }

private:
    enum class Output { Preview, Print, Export };
    bool isListWindow(const QAbstractItemView* list) const;
    bool outputWhole(Output kind);

    db::Database& m_db;
    db::SettingsStore& m_settings;
    shell::NoticeSink& m_notices;
    ListHost& m_host;
    std::unique_ptr<ReportPrompts> m_ownPrompts;
    ReportPrompts& m_prompts;
    PrintSetupStore m_setups;
    ListOutput m_output;
    ListSession m_session;
    QPointer<ListWindow> m_window;
    QList<QPointer<RecordSetPreview>> m_previews; // they save the designer's settings when they go
    QWidget* m_windowFrame = nullptr;
    bool m_outputting = false;
    bool m_cancelRequested = false;
};

} // namespace lendora::reports
