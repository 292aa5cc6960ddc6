#pragma once

#include "db/database.h"

#include <QAbstractTableModel>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

namespace lendora::db {

// The rows of a result as the desk's lists show them: texts only, column 0 first.
class RecordListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void clear();
    void setHeaders(const QStringList& headers);
    void appendRows(QList<QStringList> rows);
    // Takes rows out of the list (a deleted record); false when they are not all there.
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    const QStringList& headers() const { return m_headers; }
    const QStringList& row(int index) const { return m_rows.at(index); }

private:
    QStringList m_headers;
    QList<QStringList> m_rows;
};

// How a database value reads in a list: empty for null, 是/否 for yes/no columns, amounts with two
// decimals, dates as yyyy-MM-dd (with the time when there is one), everything else as text.
QString displayText(const QVariant& value, const QString& columnName);

// Fills a RecordListModel from a statement a chunk of rows at a time from the event loop, so a big
// result never freezes the window. Hidden columns (by position; column 0 always shows) are left out.
class ListFiller : public QObject {
    Q_OBJECT
public:
    ListFiller(Database& db, RecordListModel* model, QObject* parent = nullptr);

    void setHiddenColumns(QList<bool> hidden) { m_hidden = std::move(hidden); }
    void setChunkSize(int rows) { m_chunk = rows; }

    // Starts filling; returns false (and fills nothing) when the statement fails. The model is
    // cleared first; an empty result leaves it without columns and finished(false) follows.
    bool start(const QString& sql, const QVariantList& params = {});
    // Runs the whole fill at once (tools, tests); returns what finished() reports.
    bool fillNow(const QString& sql, const QVariantList& params = {});
    void cancel();
    bool isRunning() const { return static_cast<bool>(m_query); }
    const DbError& error() const { return m_error; }

signals:
    void progress(qint64 done, qint64 total);
    void finished(bool anyRows); // the desk then shows "就绪"

private:
    bool prepare(const QString& sql, const QVariantList& params);
    bool fetchChunk(); // false when done
    void scheduleNext();

    Database& m_db;
    QPointer<RecordListModel> m_model;
    QList<bool> m_hidden;
    QList<int> m_columns;
    QStringList m_names;
    std::unique_ptr<Query> m_query;
    qint64 m_total = 0;
    qint64 m_done = 0;
    int m_chunk = 500;
    DbError m_error;
};

// The desk's list filler in one call: fills the model and returns whether there was any row.
bool FillListView(Database& db, const QString& sql, const QVariantList& params, RecordListModel* model,
                  const QList<bool>& hidden = {});

} // namespace lendora::db
