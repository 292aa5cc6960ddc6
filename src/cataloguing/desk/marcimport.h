#pragma once

#include "cataloguing/desk/autoentry.h"
#include "core/clock.h"
#include "core/money.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace catalix::marc {
class TMarc;
}

namespace catalix::desk {

class TBasicDm;

// One copy a supplier's record announces in its holdings field (CNMARC 905): the item barcode ($b),
// class number ($d), book-sequence number ($e) and volume ($f). Empty parts are filled by the desk.
struct MarcHolding {
    QString barcode;
    QString classNumber;
    QString sequence;
    QString volume;
};

// One record of a MARC file as the preview list shows it.
struct MarcImportRow {
    enum class State {
        New,        // not in the catalogue: ticked for import
        Duplicate,  // its ISBN (ISSN) is already in the catalogue or earlier in the file: not ticked
        Unreadable, // the record cannot be read: never imported
    };
    State state = State::New;
    QString reason;       // why Duplicate or Unreadable, in the desk's words
    int recordNumber = 0; // 1 for the first record of the file
    bool periodical = false;
    QString standardNumber; // ISBN or ISSN as the form takes it
    QString title;
    QString author;
    QString publisher;
    QString classNumber;
    lendora::Money price;
    QList<MarcHolding> holdings; // from the record; empty when it announces none
    bool take = true;            // ticked
    QByteArray record;           // the record's bytes as the file holds them

    // The number of copies the import writes with `defaultCopies` for a record without barcodes.
    int copies(int defaultCopies) const;
};

// A file read for import: its rows, or why it could not be read at all.
struct MarcImportFile {
    QString path;
    QString error;
    QList<MarcImportRow> rows;
};

struct MarcImportOptions {
    int copies = 1; // copies of a record whose holdings name no barcodes
    QString site;   // 馆藏地 of every row written
    QString shelf;  // 存放位置 of every row written
    bool dryRun = false;
};

// What one import did. Counts are of records (rows of the preview); `items` counts the catalogue
// rows written.
struct MarcImportSummary {
    int imported = 0;
    int items = 0;
    int duplicates = 0;   // skipped: already in the catalogue
    int notTaken = 0;     // skipped: not ticked
    QStringList refusals; // one line per refused record: where and why
    bool cancelled = false;
    QString failure;     // a file that could not be read or written: nothing of it is in the catalogue
    QStringList numbers; // accession numbers written

    int refused() const { return static_cast<int>(refusals.size()); }
    void add(const MarcImportSummary& other);
    // "导入 n 条（m 册），跳过重复 d 条，拒绝 r 条" and a line per refusal.
    QString text() const;
};

// Batch import of supplier MARC files into the catalogue. A record becomes books or a periodical
// (leader/07 "s") through the desk's form mapping, its copies get accession numbers from the counter
// (or the barcodes its holdings name), 种次号 and 索书号 by the desk's rules, and the record's bytes are
// kept beside each item for the MARC export. Each file is one transaction.
class MarcImportService {
public:
    MarcImportService(TBasicDm& dm, const lendora::Clock& clock);

    // Reads a file of ISO 2709 records (CNMARC or USMARC, GBK or UTF-8 per record) and classifies
    // each record against the catalogue as it is now.
    MarcImportFile readFile(const QString& path);
    MarcImportFile readBytes(const QByteArray& bytes, const QString& name);

    // Called after each record with the records done and the total; returning false cancels.
    using Progress = std::function<bool(int done, int total)>;

    // Imports the ticked rows of one file in one transaction. A row is refused (and the others go
    // on) when it is unreadable, when a barcode of its holdings is already in the catalogue or
    // repeated in the file, or when it gives no class number. A database failure or a cancel leaves
    // the catalogue as before; so does a dry run, which still reports what would have happened.
    MarcImportSummary importFile(const MarcImportFile& file, const MarcImportOptions& options,
                                 const Progress& progress = {});

    // The book form a record gives: the desk's mapping for CNMARC, the same columns from their
    // MARC 21 fields for USMARC.
    static BookForm bookForm(const marc::TMarc& marc);
    static PeriodicalForm periodicalForm(const marc::TMarc& marc);
    // The holdings of a CNMARC record's 905 fields, one per barcode (or one without a barcode when a
    // 905 names only class or sequence numbers).
    static QList<MarcHolding> holdingsOf(const marc::TMarc& marc);
    // Why the bytes are not a readable ISO 2709 record; empty when they are.
    static QString structuralFault(QByteArrayView record);

private:
    bool issnExists(const QString& issn);
    // Writes one record's copies; a refusal as text, or a failure flagged in *failed.
    QString importRow(const MarcImportRow& row, const MarcImportOptions& options, QStringList* pendingBarcodes,
                      MarcImportSummary* summary, bool* failed);
    bool keepRecord(const QString& item, const QString& kind, const QString& key, const QByteArray& record);

    TBasicDm& m_dm;
    const lendora::Clock& m_clock;
    AutoEntryService m_entry;
};

} // namespace catalix::desk
