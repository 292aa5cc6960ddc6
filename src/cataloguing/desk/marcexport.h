#pragma once

#include "cataloguing/marc/marcconst.h"
#include "db/database.h"

#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <functional>

class QIODevice;

namespace catalix::marc {
class TMarc;
}

namespace catalix::desk {

enum class MarcExportFormat { Iso2709, MarcXml };

struct MarcExportOptions {
    MarcExportFormat format = MarcExportFormat::Iso2709;
    marc::TMarcCode encoding = marc::TcUtf8; // TcUtf8 or TcAnsi (GBK); MARCXML is always UTF-8
    // A statement whose first column is the 书籍编号 of the books to export ("select 书籍编号 from 书籍资料
    // where …"); empty exports every book. It runs read-only: it can select, never change.
    QString query;
};

struct MarcExportOutcome {
    bool ok = false;
    QString error; // in the desk's words; the file is then not written
    int records = 0;
    int items = 0;
};

// One item as the export's holdings field (905) gives it.
struct MarcExportItem {
    QString number;     // 书籍编号
    QString callNumber; // 索取号
    QString classNumber;
    QString sequence;
    QString volume;
};

// The catalogue written as MARC records: an item's kept import record when there is one (its 905
// replaced by the holdings as the catalogue has them now), otherwise a CNMARC record built from the
// book row. Copies of one title (the same kept record, or the same ISBN and title) make one record
// whose 905 lists every item of them. The file appears under its name only when complete.
class MarcExportService {
public:
    explicit MarcExportService(lendora::db::Database& db);

    using Progress = std::function<bool(int done, int total)>; // false cancels

    MarcExportOutcome exportTo(const QString& path, const MarcExportOptions& options, const Progress& progress = {});

    // The CNMARC record of a 书籍资料 row and its items: 010 ISBN and price, 200 title and
    // responsibility, 210 publication, 215 pages and size, 225 series, 330 summary, 606 subject,
    // 690 class number, 905 holdings.
    static void buildRecord(const QVariantHash& row, const QList<MarcExportItem>& items, marc::TMarc& marc);
    // Replaces the record's 905 fields by the items' holdings.
    static void setHoldings(const QList<MarcExportItem>& items, marc::TMarc& marc);
    // The record as ISO 2709 bytes in the unit (TcUtf8 or TcAnsi); empty with *error when it does not fit.
    static QByteArray iso2709Bytes(marc::TMarc& marc, marc::TMarcCode unit, QString* error);

private:
    // The item numbers the options select, in order.
    lendora::db::DbResult<QStringList> selectedItems(const QString& query);

    lendora::db::Database& m_db;
};

// Writes MARCXML (MARC 21 slim: a collection of records, each with its leader, control fields and
// data fields with their subfields) to a device, one record at a time.
class MarcXmlWriter {
public:
    explicit MarcXmlWriter(QIODevice* device);
    ~MarcXmlWriter();
    Q_DISABLE_COPY_MOVE(MarcXmlWriter)

    void write(const marc::TMarc& marc);
    void finish();

private:
    struct Impl;
    Impl* m_impl;
};

} // namespace catalix::desk
