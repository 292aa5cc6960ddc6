/*
 * Turns a file of ISO 2709 records into reviewable rows and then into catalogue items. readFile or
 * readBytes parses each record, keeps its raw bytes, checks its structure and marks it unreadable,
 * a duplicate (of the catalogue or of an earlier record in the file) or new; only new rows start
 * out taken. importFile then walks the rows inside one database transaction, handing each taken
 * row to importRow, which refuses a row before writing anything of it or saves one item per copy
 * and keeps the raw record beside each item. Barcodes claimed by earlier rows of the same file are
 * passed along so later rows cannot reuse them, and summaries of several files can be merged with
 * add.
 */
#include "cataloguing/desk/marcimport.h"

#include "cataloguing/desk/numbering.h"
#include "cataloguing/desk/tbasicdm.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/isbnkit.h"
#include "db/database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace catalix::desk {

using lendora::Money;
using lendora::db::Query;
using lendora::db::Transaction;

namespace {

// Empty when the record has no such subfield; otherwise only the first occurrence counts, trimmed.
QString first(const marc::TMarc& marc, const char* tag, const char* code) {
    const QStringList values = marc.GetSubFieldData(QLatin1String(tag), QLatin1String(code));
    return values.isEmpty() ? QString() : values.first().trimmed();
}

// MARC 21 closes a subfield with the punctuation that leads into the next: "Title /", "Place :".
QString withoutClosingPunctuation(QString text) {
    text = text.trimmed();
    // Strips repeatedly, so "Title / =" and "Beijing :" both lose all their trailing marks and
    // blanks.
    while (!text.isEmpty() && QStringLiteral("/:;,=").contains(text.back())) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

// An empty slice counts as not numeric, so a missing leader or directory part is reported as a
// fault.
bool isDigits(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return !bytes.isEmpty();
}

// toInt gives 0 on anything non-numeric; every caller checks isDigits first.
int number(QByteArrayView bytes) {
    return QByteArray(bytes.data(), bytes.size()).toInt();
}

// A SHA-1 hex digest of the raw record bytes, so every item imported from one record gets the same
// key.
QString recordKey(const QByteArray& record) {
    return QString::fromLatin1(QCryptographicHash::hash(record, QCryptographicHash::Sha1).toHex());
}

} // namespace

// Barcoded holdings decide the count; without any, the default applies but never below one.
// Example: holdings with barcodes A1 and A2 and one without give 2; no barcodes and defaultCopies
// 0 give 1.
int MarcImportRow::copies(int defaultCopies) const {
    int withBarcode = 0;
    for (const MarcHolding& h : holdings) {
        withBarcode += h.barcode.isEmpty() ? 0 : 1;
    }
    return withBarcode > 0 ? withBarcode : std::max(1, defaultCopies);
}

// Counts and item numbers are summed, cancellation sticks once any part was cancelled, and
// failures are joined one per line.
void MarcImportSummary::add(const MarcImportSummary& other) {
    imported += other.imported;
    items += other.items;
    duplicates += other.duplicates;
    notTaken += other.notTaken;
    refusals += other.refusals;
    cancelled = cancelled || other.cancelled;
    if (!other.failure.isEmpty()) {
        failure += (failure.isEmpty() ? QString() : QStringLiteral("\n")) + other.failure;
    }
    numbers += other.numbers;
}

// The totals line comes first, then one line per refusal and a last line for the failure, if any.
QString MarcImportSummary::text() const {
    QString out = QStringLiteral("导入 %1 条（%2 册），跳过重复 %3 条，未选 %4 条，拒绝 %5 条")
                      .arg(imported)
                      .arg(items)
                      .arg(duplicates)
                      .arg(notTaken)
                      .arg(refused());
    if (cancelled) {
        out += QStringLiteral("（已取消，馆藏未改动）");
    }
    for (const QString& r : refusals) {
        out += QStringLiteral("\n  拒绝：") + r;
    }
    if (!failure.isEmpty()) {
        out += QStringLiteral("\n  失败：") + failure;
    }
    return out;
}

MarcImportService::MarcImportService(TBasicDm& dm, const lendora::Clock& clock)
    : m_dm(dm)
    , m_clock(clock)
    , m_entry(dm, clock) {}

// Records of any other MARC type go to bookFromMarc; only MARC 21 is mapped here, with its ISBN
// turned into an EAN.
BookForm MarcImportService::bookForm(const marc::TMarc& marc) {
    if (marc.MarcType() != marc::mcUSMarc) {
        return bookFromMarc(marc);
    }
    const auto sub = [&marc](const char* tag, const char* code) {
        return first(marc, tag, code);
    };
    BookForm f;
    const QString isbn = sub("020", "a");
    f.isbn = isbn.isEmpty() ? QString() : catalix::isbnkit::IsbnToEan(isbn);
    f.title = withoutClosingPunctuation(sub("245", "a"));
    f.author = withoutClosingPunctuation(sub("245", "c"));
    if (f.author.isEmpty()) {
        // The statement of responsibility is preferred; the main entry name is used only when 245
        // $c is empty.
        f.author = withoutClosingPunctuation(sub("100", "a"));
    }
    // A price that GetPrice cannot make into Money becomes a zero Money rather than failing the
    // record.
    f.price = Money::parse(catalix::isbnkit::GetPrice(sub("020", "c"))).value_or(Money());
    // 264 is used for place, publisher and date only when it names a publisher; otherwise all
    // three come from 260, so the two fields are never mixed.
    const bool has264 = !sub("264", "b").isEmpty();
    f.place = withoutClosingPunctuation(has264 ? sub("264", "a") : sub("260", "a"));
    f.publisher = withoutClosingPunctuation(has264 ? sub("264", "b") : sub("260", "b"));
    f.pubDate = withoutClosingPunctuation(has264 ? sub("264", "c") : sub("260", "c"));
    f.pages = withoutClosingPunctuation(sub("300", "a"));
    f.format = withoutClosingPunctuation(sub("300", "c"));
    f.attachment = withoutClosingPunctuation(sub("300", "e"));
    f.series = withoutClosingPunctuation(sub("490", "a"));
    f.summary = sub("520", "a");
    f.subject = withoutClosingPunctuation(sub("650", "a"));
    // MARC 21 gives no class name here, so the first subject heading stands in for it.
    f.className = f.subject;
    // Chinese libraries carry the 中图法 number in 093 (or a local 690) of a MARC 21 record.
    for (const char* tag : {"690", "093", "082", "050"}) {
        f.classNumber = sub(tag, "a");
        if (!f.classNumber.isEmpty()) {
            break;
        }
    }
    f.volume = sub("245", "n");
    return f;
}

// The same mapping for serials; no price is read from a MARC 21 serial record.
PeriodicalForm MarcImportService::periodicalForm(const marc::TMarc& marc) {
    if (marc.MarcType() != marc::mcUSMarc) {
        return periodicalFromMarc(marc);
    }
    const auto sub = [&marc](const char* tag, const char* code) {
        return first(marc, tag, code);
    };
    PeriodicalForm f;
    f.issn = sub("022", "a");
    f.title = withoutClosingPunctuation(sub("245", "a"));
    f.editor = withoutClosingPunctuation(sub("245", "c"));
    f.publisher = withoutClosingPunctuation(sub("260", "b"));
    f.place = withoutClosingPunctuation(sub("260", "a"));
    f.frequency = sub("310", "a");
    f.subject = withoutClosingPunctuation(sub("650", "a"));
    for (const char* tag : {"690", "093", "082", "050"}) {
        f.classNumber = sub(tag, "a");
        if (!f.classNumber.isEmpty()) {
            break;
        }
    }
    return f;
}

// MARC 21 records yield no holdings. In any other record each 905 gives one holding per $b
// barcode, all sharing that field's $d class number, $e sequence and $f volume; a later $d, $e or
// $f overrides an earlier one in the same field.
QList<MarcHolding> MarcImportService::holdingsOf(const marc::TMarc& marc) {
    QList<MarcHolding> holdings;
    if (marc.MarcType() == marc::mcUSMarc) {
        return holdings;
    }
    for (const auto& field : marc.Fields()) {
        if (field->Name != QLatin1String("905")) {
            continue;
        }
        MarcHolding common;
        QStringList barcodes;
        for (const auto& sub : field->SubFields()) {
            const QString value = marc::TrimBlanks(sub->Data);
            if (marc::IsCode(sub->Name, u'b')) {
                if (!value.isEmpty()) {
                    barcodes << value;
                }
            } else if (marc::IsCode(sub->Name, u'd')) {
                common.classNumber = value;
            } else if (marc::IsCode(sub->Name, u'e')) {
                common.sequence = value;
            } else if (marc::IsCode(sub->Name, u'f')) {
                common.volume = value;
            }
        }
        // A 905 without barcodes still counts when it carries a class number or sequence, as one
        // holding without barcode; otherwise it is dropped.
        if (barcodes.isEmpty()) {
            if (!common.classNumber.isEmpty() || !common.sequence.isEmpty()) {
                holdings << common;
            }
            continue;
        }
        // Example: 905 $b A1 $b A2 $d I247 gives two holdings, A1 and A2, both with class I247.
        for (const QString& barcode : barcodes) {
            MarcHolding h = common;
            h.barcode = barcode;
            holdings << h;
        }
    }
    return holdings;
}

// Checks the leader and directory of one raw record and returns the first fault found, or empty
// when the record is sound.
QString MarcImportService::structuralFault(QByteArrayView record) {
    // At least a full leader plus one byte is needed before the leader slices at 0–4 and 12–16 can
    // be read.
    if (record.size() < marc::LeaderLength + 1) {
        return QStringLiteral("记录不完整：不足一个头标区");
    }
    if (!isDigits(record.first(5))) {
        return QStringLiteral("头标区的记录长度不是数字");
    }
    const int length = number(record.first(5));
    // The declared length must match exactly; a shorter record usually means the file was cut off.
    if (length != record.size()) {
        return QStringLiteral("头标区记录长度 %1 与实际的 %2 字节不符（记录可能被截断）")
            .arg(length)
            .arg(record.size());
    }
    if (!isDigits(record.sliced(12, 5))) {
        return QStringLiteral("头标区的数据起始地址不是数字");
    }
    const int base = number(record.sliced(12, 5));
    // The base address must lie after the leader and a whole number of 12-byte directory entries,
    // with the field terminator just before it. Example: base 49 leaves 49 − 25 = 24 bytes, two
    // entries, with byte 48 being 0x1e.
    if (base < marc::LeaderLength + 1 || base > record.size() || (base - marc::LeaderLength - 1) % 12 != 0 ||
        record.at(base - 1) != '\x1e') {
        return QStringLiteral("目录区损坏：数据起始地址 %1 不在目录区之后").arg(base);
    }
    const qsizetype dataLength = record.size() - base;
    // Each entry is a 3-byte tag, a 4-digit length and a 5-digit start relative to the base; the
    // field must fit inside the data part after the base.
    for (int at = marc::LeaderLength; at + 12 <= base - 1; at += 12) {
        const QByteArrayView entry = record.sliced(at, 12);
        if (!isDigits(entry.sliced(3, 4)) || !isDigits(entry.sliced(7, 5))) {
            return QStringLiteral("目录区损坏：第 %1 项不是数字").arg((at - marc::LeaderLength) / 12 + 1);
        }
        const int fieldLength = number(entry.sliced(3, 4));
        const int start = number(entry.sliced(7, 5));
        // A zero-length field is refused as well as one running past the end of the record.
        if (fieldLength < 1 || start + fieldLength > dataLength) {
            return QStringLiteral("目录区损坏：字段 %1 超出记录").arg(QString::fromLatin1(entry.first(3)));
        }
    }
    return {};
}

// Matches a stored ISSN either as written or with hyphens removed and uppercased, so "1234-567x"
// finds "1234567X".
bool MarcImportService::issnExists(const QString& issn) {
    const QString wanted = catalix::isbnkit::NormaliseNumberInput(issn);
    // An input that normalises to empty never matches and runs no query.
    if (wanted.isEmpty()) {
        return false;
    }
    Query q(m_dm.AC_Common(),
            QStringLiteral("SELECT 期刊编号 FROM 期刊资料 WHERE 标准ISSN = ? OR UPPER(REPLACE(标准ISSN, '-', '')) = ?"),
            {wanted, wanted.toUpper().remove(QLatin1Char('-'))});
    const bool found = q.exec() && q.next();
    q.finish();
    return found;
}

MarcImportFile MarcImportService::readFile(const QString& path) {
    QFile file(path);
    // A directory is reported as such instead of relying on open to fail; either way the result
    // has no rows and carries the error.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        MarcImportFile out;
        out.path = path;
        out.error = QStringLiteral("无法读取文件 %1：%2")
                        .arg(path, QFileInfo(path).isDir() ? QStringLiteral("这是一个目录") : file.errorString());
        return out;
    }
    return readBytes(file.readAll(), path);
}

MarcImportFile MarcImportService::readBytes(const QByteArray& bytes, const QString& name) {
    MarcImportFile out;
    out.path = name;
    marc::TIsoReader reader{QByteArrayView(bytes)};
    marc::TMarc marc;
    QHash<QString, int> seen; // ISBN or ISSN key → record number
    // The catalogue's ISBNs by their key, read once: one lookup per record would scan the table as
    // many times as the file has records.
    QSet<QString> catalogueIsbns;
    // When this query fails the set stays unused and each record falls back to findBookByIsbn
    // below.
    bool haveCatalogueIsbns = false;
    {
        Query q(m_dm.AC_Common(),
                QStringLiteral("SELECT 标准ISBN FROM 书籍资料 WHERE 标准ISBN IS NOT NULL AND 标准ISBN <> ''"));
        if (q.exec()) {
            haveCatalogueIsbns = true;
            while (q.next()) {
                const QString stored = catalix::isbnkit::IsbnKey(q.value(0).toString());
                if (!stored.isEmpty()) {
                    catalogueIsbns.insert(stored);
                }
            }
        }
        q.finish();
    }
    while (reader.next(marc)) {
        MarcImportRow row;
        row.recordNumber = static_cast<int>(out.rows.size()) + 1;
        // The raw record is taken from the reader's offset up to and including the next record
        // terminator, or to the end of the data when none follows.
        const qsizetype start = reader.offset();
        const qsizetype end = bytes.indexOf('\x1d', start);
        row.record = end < 0 ? bytes.mid(start) : bytes.mid(start, end - start + 1);
        row.reason = structuralFault(row.record);
        // Leader position 7 set to 's' marks a serial, which is then read as a periodical.
        row.periodical = marc.LDR().size() > 7 && marc.LDR().at(7) == u's';
        if (row.periodical) {
            const PeriodicalForm f = periodicalForm(marc);
            row.standardNumber = f.issn;
            row.title = f.title;
            row.author = f.editor;
            row.publisher = f.publisher;
            row.classNumber = f.classNumber;
            row.price = f.price;
        } else {
            const BookForm f = bookForm(marc);
            row.standardNumber = f.isbn;
            row.title = f.title;
            row.author = f.author;
            row.publisher = f.publisher;
            row.classNumber = f.classNumber;
            row.price = f.price;
        }
        row.holdings = holdingsOf(marc);
        // A structural fault takes precedence; a missing title is reported only for a record that
        // is otherwise sound.
        if (row.reason.isEmpty() && row.title.isEmpty()) {
            row.reason = QStringLiteral("记录中没有题名");
        }
        // Unreadable rows are kept in the list for display but can never be taken.
        if (!row.reason.isEmpty()) {
            row.state = MarcImportRow::State::Unreadable;
            row.take = false;
            out.rows << row;
            continue;
        }
        // Periodical keys carry an "ISSN:" prefix, so they cannot collide with ISBN keys in the
        // same map; an ISBN key may come out empty.
        const QString key = row.periodical ? QStringLiteral("ISSN:") + row.standardNumber.toUpper().remove(u'-')
                                           : catalix::isbnkit::IsbnKey(row.standardNumber);
        // Rows without a standard number skip both duplicate checks.
        if (!row.standardNumber.isEmpty()) {
            // A match in the catalogue is reported in preference to a match earlier in the file.
            const bool inCatalogue = row.periodical       ? issnExists(row.standardNumber)
                                     : haveCatalogueIsbns ? catalogueIsbns.contains(key)
                                                          : m_entry.findBookByIsbn(row.standardNumber).has_value();
            if (inCatalogue) {
                row.state = MarcImportRow::State::Duplicate;
                row.reason = row.periodical ? QStringLiteral("ISSN已在馆藏中") : QStringLiteral("ISBN已在馆藏中");
            } else if (!key.isEmpty() && seen.contains(key)) {
                row.state = MarcImportRow::State::Duplicate;
                row.reason = QStringLiteral("与本文件第 %1 条的%2相同")
                                 .arg(seen.value(key))
                                 .arg(row.periodical ? QStringLiteral("ISSN") : QStringLiteral("ISBN"));
            }
            // Only the first record with a key is remembered, even when it was itself a catalogue
            // duplicate. Example: records 2 and 5 share an ISBN not in the catalogue, so record 5
            // cites record 2.
            if (!key.isEmpty() && !seen.contains(key)) {
                seen.insert(key, row.recordNumber);
            }
        }
        // Only rows still in the new state start out selected.
        row.take = row.state == MarcImportRow::State::New;
        out.rows << row;
    }
    // The error is set only when the reader yields no record at all.
    if (out.rows.isEmpty()) {
        out.error = QStringLiteral("文件 %1 中没有MARC记录").arg(name);
    }
    return out;
}

// Stores the raw record against one item number; the result tells whether the insert succeeded.
bool MarcImportService::keepRecord(const QString& item, const QString& kind, const QString& key,
                                   const QByteArray& record) {
    return m_dm.AC_Common()
        .exec(QStringLiteral(
                  "INSERT INTO lendora_marc_records (item, kind, record_key, record, imported) VALUES (?, ?, ?, ?, ?)"),
              {item, kind, key, record, m_clock.now()})
        .ok();
}

// Returns a refusal (the row is skipped, nothing of it written) or empty on success; *failed is
// set instead for database errors, which the caller treats as fatal for the whole file.
QString MarcImportService::importRow(const MarcImportRow& row, const MarcImportOptions& options,
                                     QStringList* pendingBarcodes, MarcImportSummary* summary, bool* failed) {
    const NumberKind kind = row.periodical ? NumberKind::Periodical : NumberKind::Book;
    const lendora::db::AccessionSettings numbering = readNumbering(m_dm, kind);
    lendora::db::Database& db = m_dm.AC_Common();

    // Every refusal is found before anything of the row is written: the file's transaction goes on.
    QList<MarcHolding> copies;
    for (const MarcHolding& h : row.holdings) {
        if (!h.barcode.isEmpty()) {
            copies << h;
        }
    }
    // Each barcode must fit the numbering settings, not be claimed by an earlier row of this file
    // and not already exist in the catalogue.
    for (const MarcHolding& h : copies) {
        if (!acceptsLength(numbering, h.barcode)) {
            return QStringLiteral("条码 %1 的长度与本馆的编号设置不符").arg(h.barcode);
        }
        if (pendingBarcodes->contains(h.barcode)) {
            return QStringLiteral("条码 %1 在文件中重复").arg(h.barcode);
        }
        const auto exists = lendora::db::accessionNumberExists(db, accessionKind(kind), h.barcode);
        if (!exists) {
            *failed = true;
            return exists.error().description;
        }
        if (exists.value()) {
            return QStringLiteral("条码 %1 已在馆藏中").arg(h.barcode);
        }
    }
    // The first holding supplies class number, sequence and volume for copies that get generated
    // numbers.
    const MarcHolding shared = row.holdings.isEmpty() ? MarcHolding() : row.holdings.first();
    const int count = row.copies(options.copies);
    // Example: copies option 3 and no barcodes give three unbarcoded copies; one barcoded holding
    // gives a count of 1 and no padding.
    while (copies.size() < count) {
        copies << shared;
        copies.back().barcode.clear();
    }
    // A holding's class number outranks the record's; with neither no call number can be made, so
    // the row is refused.
    const QString classNumber = shared.classNumber.isEmpty() ? row.classNumber : shared.classNumber;
    if (classNumber.trimmed().isEmpty()) {
        return QStringLiteral("记录中没有分类号，无法给出索书号");
    }
    // Barcodes are reserved only once every refusal check has passed, so a refused row claims
    // none.
    for (const MarcHolding& h : copies) {
        if (!h.barcode.isEmpty()) {
            *pendingBarcodes << h.barcode;
        }
    }

    marc::TMarc marc;
    // The kept raw record is parsed again to build the form for each copy.
    marc::TIsoReader reader{QByteArrayView(row.record)};
    reader.next(marc);
    const QString key = recordKey(row.record);
    const QString kindName = row.periodical ? QStringLiteral("periodical") : QStringLiteral("book");
    // Copies of one title share their 种次号 (种次号不变), a single copy gets the next (递增), as
    // the desk's copy options number them.
    const SequenceMode mode = CopyPlan::modeFor(count > 1 ? CopyOption::Copies : CopyOption::Single);
    QString sharedSequence;
    for (const MarcHolding& h : copies) {
        // Copies without a barcode get the next generated accession number.
        const QString number = h.barcode.isEmpty() ? m_entry.generateNumber(kind) : h.barcode;
        const QString itemClass = h.classNumber.isEmpty() ? classNumber : h.classNumber;
        SaveOutcome saved;
        if (row.periodical) {
            PeriodicalForm f = periodicalForm(marc);
            f.number = number;
            f.classNumber = itemClass;
            // Copies of one periodical share its 种次号.
            if (!h.sequence.isEmpty()) {
                f.sequence = h.sequence;
            } else {
                // Only the first periodical copy without its own sequence asks for one; later
                // copies reuse it.
                if (sharedSequence.isEmpty()) {
                    sharedSequence = m_entry.periodicalSequence(itemClass);
                }
                f.sequence = sharedSequence;
            }
            f.callNumber = AutoEntryService::callNumber(itemClass, f.sequence);
            f.site = options.site;
            f.shelf = options.shelf;
            saved = m_entry.savePeriodical(f);
        } else {
            BookForm f = bookForm(marc);
            f.number = number;
            f.classNumber = itemClass;
            if (!h.sequence.isEmpty()) {
                f.sequence = h.sequence;
            } else if (mode == SequenceMode::Keep && !sharedSequence.isEmpty()) {
                f.sequence = sharedSequence;
            } else {
                f.sequence = m_entry.bookSequence(itemClass, f.isbn, mode);
                sharedSequence = f.sequence;
            }
            f.callNumber = AutoEntryService::callNumber(itemClass, f.sequence);
            if (!h.volume.isEmpty()) {
                f.volume = h.volume;
            }
            f.site = options.site;
            f.shelf = options.shelf;
            f.arrival = m_clock.now();
            // One save per copy, with a default copy plan.
            saved = m_entry.saveBook(f, CopyPlan{});
        }
        if (!saved.ok) {
            // Every refusal of the save was checked above: what is left is the database's failure.
            *failed = true;
            return QStringLiteral("写入 %1 失败：%2").arg(number, saved.message);
        }
        // Every item of the row keeps the same raw record and key.
        if (!keepRecord(number, kindName, key, row.record)) {
            *failed = true;
            return QStringLiteral("保存 %1 的MARC记录失败").arg(number);
        }
        summary->numbers << number;
        ++summary->items;
    }
    // Counts records; items were counted per copy above.
    ++summary->imported;
    return {};
}

// The whole file is imported in one transaction, so any database failure or cancellation returns
// before commit.
MarcImportSummary MarcImportService::importFile(const MarcImportFile& file, const MarcImportOptions& options,
                                                const Progress& progress) {
    MarcImportSummary summary;
    const QString name = QFileInfo(file.path).fileName();
    // A file that could not be read is reported as the failure, with no rows looked at.
    if (!file.error.isEmpty()) {
        summary.failure = file.error;
        return summary;
    }
    lendora::db::Database& db = m_dm.AC_Common();
    Transaction tx(db);
    if (!tx.status()) {
        summary.failure = QStringLiteral("%1：%2").arg(name, tx.status().error.description);
        return summary;
    }
    QStringList pendingBarcodes;
    const int total = static_cast<int>(file.rows.size());
    int done = 0;
    for (const MarcImportRow& row : file.rows) {
        const QString where = QStringLiteral("%1 第 %2 条").arg(name).arg(row.recordNumber);
        if (row.state == MarcImportRow::State::Unreadable) {
            summary.refusals << where + QStringLiteral("：无法读取（%1）").arg(row.reason);
        } else if (!row.take) {
            // Rows left out are counted as duplicates when marked so, otherwise as not chosen.
            ++(row.state == MarcImportRow::State::Duplicate ? summary.duplicates : summary.notTaken);
        } else {
            bool failed = false;
            const QString refusal = importRow(row, options, &pendingBarcodes, &summary, &failed);
            // A database failure discards the partial counts: the returned summary holds only the
            // failure.
            if (failed) {
                MarcImportSummary failedSummary;
                failedSummary.failure = where + QStringLiteral("：") + refusal + QStringLiteral("；本文件未导入");
                return failedSummary;
            }
            if (!refusal.isEmpty()) {
                summary.refusals << where + QStringLiteral("：") + refusal;
            }
        }
        ++done;
        // Progress is reported after every row, refused ones included; a false answer returns a
        // summary that carries only the cancellation.
        if (progress && !progress(done, total)) {
            MarcImportSummary cancelled;
            cancelled.cancelled = true;
            return cancelled;
        }
    }
    // A dry run does all the work and the checks, then rolls back, so the counts show what would
    // have been imported.
    if (options.dryRun) {
        tx.rollback();
        return summary;
    }
    // A failed commit also discards the counts, since nothing of the file was kept.
    if (const auto committed = tx.commit(); !committed) {
        MarcImportSummary failedSummary;
        failedSummary.failure = QStringLiteral("%1：%2；本文件未导入").arg(name, committed.error.description);
        return failedSummary;
    }
    return summary;
}

} // namespace catalix::desk
