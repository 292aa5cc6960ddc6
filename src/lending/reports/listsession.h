#pragma once

#include "core/notice.h"
#include "core/noticesink.h"
#include "db/database.h"
#include "db/settings.h"
#include "lending/reports/listhost.h"
#include "lending/reports/listpagemodel.h"
#include "lending/reports/pagedresult.h"

#include <QObject>

#include <functional>
#include <memory>

namespace lendora::reports {

// The state of the list window without its widgets: the result it shows, its title, the page on
// screen, the serial-number and subtotal flags, the visible columns, sorting, the remembered column
// widths and the column chooser's saved choices. The window binds buttons to these calls.
class ListSession : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultPageSize = 100;
    static constexpr int MaxPageSize = 20000;

    ListSession(db::Database& db, db::SettingsStore& settings, shell::NoticeSink& notices, ListHost* host = nullptr,
                QObject* parent = nullptr);
    ~ListSession() override;
    Q_DISABLE_COPY_MOVE(ListSession)

    // Runs `statement` and hands its result over under `title`. On a database error the notice of
    // ReportError is shown, the list keeps what it showed and false is returned.
    bool showStatement(const QString& statement, const QString& title, const QVariantList& params = {});
    // Hands an opened result over: all columns visible, first page, saved widths.
    void handOver(std::unique_ptr<PagedResult> result, const QString& title);

    ListPageModel* model() const { return m_model; }
    PagedResult* result() const { return m_result.get(); }
    db::Database& database() const { return m_db; }
    db::SettingsStore& settings() const { return m_settings; }
    shell::NoticeSink& notices() const { return m_notices; }

    const QString& title() const { return m_title; }
    // The title label: the title, or "列表一览" before any was set.
    QString titleText() const;
    // The title followed by "  总数: " and the row count of the whole result.
    QString countText() const;
    // Key of the saved column widths (section "System"): the title, or the statement when the title
    // is empty.
    QString widthKey() const;
    // Key of the column chooser's choices (section "ListOut"): the statement, or the title when the
    // statement is longer than 10 characters.
    QString reportKey() const;

    int pageSize() const { return m_pageSize; }
    qint64 firstRow() const { return m_firstRow; } // 0-based row of the result the page starts at
    int rowsOnPage() const { return m_rowsOnPage; }
    bool canNext() const { return m_canNext; }
    bool canPrevious() const { return m_canPrevious; }

    bool serialNumbers() const { return m_serial; } // bXuHao
    void setSerialNumbers(bool on) { m_serial = on; }
    bool subtotals() const { return m_subtotal; } // bXiaoJi
    void setSubtotals(bool on) { m_subtotal = on; }
    // One entry per result column; a hidden column is left out of the list and the subtotal.
    const QList<bool>& visibility() const { return m_visible; }
    void setVisibility(const QList<bool>& visible);
    // The result column shown in list column `listColumn`, or -1 for the serial-number column.
    int resultColumnOf(int listColumn) const;
    // The result columns the list shows, in order (what an output of the whole result carries).
    QList<int> shownColumns() const;

    // Buttons.
    void nextPage();
    void previousPage();
    void showAll();                              // "全部 &L"
    void answerRowsPerPage(const QString& text); // the answer to "请输入列表数目:"
    void sortBy(int listColumn);                 // a click on a column title
    // Columns and first page again, keeping visibility (after the column chooser).
    void rebuild();
    // Closing the window: the page size goes back to 100.
    void resetOnHide() { m_pageSize = DefaultPageSize; }

    // The notice a double click on `row` shows: one line per column after the first.
    Notice rowNotice(int row) const;
    void showRowNotice(int row);

    // Column widths (section "System"). Missing or empty entries are -1.
    QList<int> savedWidths(const QString& key) const;
    void saveWidths(const QString& key, const QList<int>& widths);
    // The view's current column widths, read before the list is rebuilt.
    void setWidthReader(std::function<QList<int>()> reader) { m_widthReader = std::move(reader); }

    // The column chooser's choices (section "ListOut"); a missing key counts as ticked.
    void saveColumnChoice(const QList<bool>& ticked);
    QList<bool> loadColumnChoice() const;

signals:
    void titleChanged();
    // The columns were rebuilt; the view applies these widths (-1: leave the column as it is).
    void rebuilt(const QList<int>& widths);
    // A page was filled (or the subtotal added): buttons follow canNext/canPrevious.
    void pageChanged();

private:
    void fillPage();
    void runSubtotal();
    void buildColumns();
    QStringList rowTexts(const QVariantList& values, int serial) const;
    void storeShownWidths();

    db::Database& m_db;
    db::SettingsStore& m_settings;
    shell::NoticeSink& m_notices;
    ListHost* m_host = nullptr;
    ListPageModel* m_model = nullptr;
    std::unique_ptr<PagedResult> m_result;
    std::function<QList<int>()> m_widthReader;
    QString m_title;
    QString m_shownKey; // the width key of the list on screen
    QList<bool> m_visible;
    QList<int> m_listColumns; // result column per list column; -1 for "序号"
    int m_pageSize = DefaultPageSize;
    qint64 m_firstRow = 0;
    int m_rowsOnPage = 0;
    bool m_canNext = false;
    bool m_canPrevious = false;
    bool m_serial = false;
    bool m_subtotal = false;
};

} // namespace lendora::reports
