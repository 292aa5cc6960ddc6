/*
 * Exports catalogue books as MARC records. selectedItems runs the librarian's select, or takes
 * every book, inside a read-only transaction that is rolled back. exportTo walks the item numbers
 * in chunks, loading their rows and any kept MARC records. It groups copies of one title into a
 * single record, reuses the kept record with its 905 holdings rewritten or builds one from the
 * columns, and writes ISO 2709 bytes or MARCXML through MarcXmlWriter. Output goes to a QSaveFile
 * that replaces the target only at commit, so a failure or a cancel leaves no partial file.
 */
#include "cataloguing/desk/marcexport.h"

#include "cataloguing/marc/marccodec.h"
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"
#include "cataloguing/opac/isbnkit.h"
#include "core/money.h"
#include "db/schema.h"

#include <QHash>
#include <QSaveFile>
#include <QSqlRecord>
#include <QXmlStreamWriter>

namespace catalix::desk {

using lendora::db::DbError;
using lendora::db::DbResult;
using lendora::db::Query;

namespace {

// Caps the IN list of each query. For example, 1203 items give chunks at 0, 500 and 1000, and
// progress reports 500, 1000 and 1203.
constexpr int ChunkSize = 500;

// A null column reads as empty; any other value is trimmed.
QString text(const QVariantHash& row, const char16_t* column) {
    const QVariant v = row.value(QString::fromUtf16(column));
    return v.isNull() ? QString() : v.toString().trimmed();
}

// XML 1.0 has no place for most control characters; MARC data may hold them.
QString xmlText(QStringView value) {
    // Keeps tab, LF, CR and everything from 0x20 up, and drops the other C0 controls, such as the
    // ISO 2709 delimiters, that a record may still hold.
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') {
            out += c;
        }
    }
    return out;
}

// For example, 3 gives "?,?,?" and 0 gives an empty string.
QString placeholders(qsizetype count) {
    QString out;
    out.reserve(count * 2);
    for (qsizetype i = 0; i < count; ++i) {
        out += i == 0 ? QStringLiteral("?") : QStringLiteral(",?");
    }
    return out;
}

// One record of the export: the kept record's bytes or the first item's row, and every item.
struct Group {
    // Empty kept bytes mean the record is built from row, which holds the columns of the group's
    // first item.
    QByteArray kept;
    QVariantHash row;
    QList<MarcExportItem> items;
};

} // namespace

MarcExportService::MarcExportService(lendora::db::Database& db)
    : m_db(db) {}

// Drops every existing 905, then writes one 905 per item in list order: $b is always the item
// number, and $d $e $f $s only when set.
void MarcExportService::setHoldings(const QList<MarcExportItem>& items, marc::TMarc& marc) {
    marc.DelField(QStringLiteral("905"));
    for (const MarcExportItem& item : items) {
        marc.AddField(QStringLiteral("905"));
        marc.AddSubField(QStringLiteral("b"), item.number);
        if (!item.classNumber.isEmpty()) {
            marc.AddSubField(QStringLiteral("d"), item.classNumber);
        }
        if (!item.sequence.isEmpty()) {
            marc.AddSubField(QStringLiteral("e"), item.sequence);
        }
        if (!item.volume.isEmpty()) {
            marc.AddSubField(QStringLiteral("f"), item.volume);
        }
        if (!item.callNumber.isEmpty()) {
            marc.AddSubField(QStringLiteral("s"), item.callNumber);
        }
    }
}

// Builds a CNMARC record from the book's columns. The record ID is the first item's number, or the
// book number when there are no items; an invalid arrival time falls back to a fixed time.
void MarcExportService::buildRecord(const QVariantHash& row, const QList<MarcExportItem>& items, marc::TMarc& marc) {
    marc.SetMarcID(items.isEmpty() ? text(row, u"书籍编号") : items.first().number);
    const QDateTime arrival = lendora::db::toDateTime(row.value(QStringLiteral("入库时间")));
    marc.AddNewMarc(marc::mcCNMarc, arrival.isValid() ? arrival : QDateTime(QDate(2000, 1, 1), QTime(0, 0)));
    // Adds a field with the subfields that have a value; none gives no field.
    const auto field = [&marc](const char* tag, QChar ind1, QChar ind2,
                               std::initializer_list<std::pair<const char*, QString>> subs) {
        bool any = false;
        for (const auto& [code, value] : subs) {
            any = any || !value.isEmpty();
        }
        if (!any) {
            return;
        }
        marc.AddField(QLatin1String(tag), ind1, ind2);
        for (const auto& [code, value] : subs) {
            if (!value.isEmpty()) {
                marc.AddSubField(QLatin1String(code), value);
            }
        }
    };
    // A zero price gives no $d. Any other price is written as CNY followed by Money::toString, so
    // an empty ISBN with a zero price gives no 010 field at all.
    const lendora::Money price = lendora::Money::fromVariant(row.value(QStringLiteral("价格")));
    const QString priceText = price.isZero() ? QString() : QStringLiteral("CNY") + price.toString();
    field("010", u' ', u' ', {{"a", text(row, u"标准ISBN")}, {"d", priceText}});
    field("200", u'1', u' ', {{"a", text(row, u"书籍名称")}, {"f", text(row, u"作者信息")}});
    field("210", u' ', u' ',
          {{"a", text(row, u"出版地点")}, {"c", text(row, u"出版社名")}, {"d", text(row, u"出版日期")}});
    field("215", u' ', u' ', {{"a", text(row, u"书籍页数")}, {"d", text(row, u"书籍开本")}, {"e", text(row, u"附件")}});
    field("225", u'2', u' ', {{"a", text(row, u"所属丛书")}});
    field("330", u' ', u' ', {{"a", text(row, u"内容简介")}});
    field("606", u'0', u' ', {{"a", text(row, u"主题词")}});
    field("690", u' ', u' ', {{"a", text(row, u"中图分类")}});
    setHoldings(items, marc);
}

// An empty ISO 2709 string counts as a failure, and its reason comes from LastError; error must
// not be null. The string is then turned into bytes in the chosen unit.
QByteArray MarcExportService::iso2709Bytes(marc::TMarc& marc, marc::TMarcCode unit, QString* error) {
    marc.SetMarcCode(unit);
    const QString record = marc.WriteIso2709();
    if (record.isEmpty()) {
        *error = marc.LastError();
        return {};
    }
    return marc::toUnitBytes(record, unit);
}

DbResult<QStringList> MarcExportService::selectedItems(const QString& query) {
    QString sql = query.trimmed();
    // Trailing semicolons are stripped one by one, so "select …; ;" becomes "select …". Any
    // semicolon still left rejects the text as more than one statement.
    while (sql.endsWith(u';')) {
        sql.chop(1);
        sql = sql.trimmed();
    }
    if (sql.isEmpty()) {
        sql = QStringLiteral("SELECT 书籍编号 FROM 书籍资料 ORDER BY 书籍编号");
    } else {
        // Only the first six characters are checked, case-insensitively; they must be "select" or
        // begin with "with".
        const QString head = sql.left(6).toLower();
        if (sql.contains(u';') || (head != QLatin1String("select") && !head.startsWith(QLatin1String("with")))) {
            return DbError::make(DbError::Other, QStringLiteral("查询须为一条 select 语句"));
        }
    }
    // The librarian's statement runs in a transaction that can only read and is always rolled back.
    lendora::db::Transaction tx(m_db);
    if (!tx.status()) {
        return tx.status().error;
    }
    const bool server = m_db.engine() == lendora::db::Engine::Postgres;
    const auto readOnly =
        m_db.exec(server ? QStringLiteral("SET TRANSACTION READ ONLY") : QStringLiteral("PRAGMA query_only = 1"));
    if (!readOnly) {
        return readOnly.error();
    }
    QStringList items;
    DbError error;
    {
        // The query sits in its own scope and is finished before the rollback, so no open
        // statement remains when the transaction ends.
        Query q(m_db, sql);
        if (!q.exec()) {
            error = q.error();
        } else {
            while (q.next()) {
                // Empty numbers are skipped; duplicates are kept as returned.
                const QString number = q.value(0).toString().trimmed();
                if (!number.isEmpty()) {
                    items << number;
                }
            }
        }
        q.finish();
    }
    if (!server) {
        m_db.exec(QStringLiteral("PRAGMA query_only = 0"));
    }
    // The transaction is rolled back even when the query succeeded; a query error is reported only
    // after that.
    tx.rollback();
    if (error.isError()) {
        return DbError::make(DbError::Other, QStringLiteral("查询无法执行：") + error.description);
    }
    return items;
}

MarcExportOutcome MarcExportService::exportTo(const QString& path, const MarcExportOptions& options,
                                              const Progress& progress) {
    MarcExportOutcome out;
    // Refused before any query runs, so an unsupported combination does no work.
    if (options.format == MarcExportFormat::MarcXml && options.encoding != marc::TcUtf8) {
        out.error = QStringLiteral("MARCXML 只以 UTF-8 写出");
        return out;
    }
    const DbResult<QStringList> selected = selectedItems(options.query);
    if (!selected) {
        out.error = selected.error().description;
        return out;
    }
    const QStringList& items = selected.value();

    // Every failure path below calls cancelWriting, so the target file is left as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        out.error = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        return out;
    }
    std::unique_ptr<MarcXmlWriter> xml;
    if (options.format == MarcExportFormat::MarcXml) {
        xml = std::make_unique<MarcXmlWriter>(&file);
    }
    // One TMarc is reused for every record; buildRecord and reader.next refill it for each group.
    marc::TMarc marc;
    const qsizetype total = items.size();
    for (qsizetype from = 0; from < total; from += ChunkSize) {
        const QStringList chunk = items.mid(from, ChunkSize);
        QVariantList params;
        for (const QString& n : chunk) {
            params << n;
        }
        QHash<QString, QVariantHash> rows;
        {
            Query q(m_db,
                    QStringLiteral("SELECT * FROM 书籍资料 WHERE 书籍编号 IN (%1)").arg(placeholders(chunk.size())),
                    params);
            if (!q.exec()) {
                out.error = q.error().description;
                file.cancelWriting();
                return out;
            }
            while (q.next()) {
                QVariantHash row;
                const QSqlRecord record = q.record();
                for (int i = 0; i < record.count(); ++i) {
                    // Column names are canonicalised so the text() lookups by Chinese name find
                    // them whatever form the driver reports.
                    row.insert(lendora::db::canonicalColumnName(record.fieldName(i)), record.value(i));
                }
                rows.insert(row.value(QStringLiteral("书籍编号")).toString().trimmed(), row);
            }
        }
        QHash<QString, QString> keyOf;
        QHash<QString, QByteArray> keptByKey;
        {
            Query q(m_db,
                    QStringLiteral("SELECT item, record_key, record FROM lendora_marc_records WHERE item IN (%1)")
                        .arg(placeholders(chunk.size())),
                    params);
            if (!q.exec()) {
                out.error = q.error().description;
                file.cancelWriting();
                return out;
            }
            while (q.next()) {
                // keyOf maps each item to its record key. For a key shared by several items, only
                // the first record bytes returned are kept.
                const QString key = q.text(QStringLiteral("record_key"));
                keyOf.insert(q.text(QStringLiteral("item")), key);
                if (!keptByKey.contains(key)) {
                    keptByKey.insert(key, q.bytes(QStringLiteral("record")));
                }
            }
        }
        // Copies of one title, in the order of their first item.
        QList<Group> groups;
        QHash<QString, qsizetype> groupOf;
        // Groups are keyed "k:" by record key, else "b:" by ISBN key plus title, else "i:" by the
        // item number alone. Two items with the same ISBN key and title and no kept record become
        // one record with two 905 fields. The prefixes keep the three kinds from colliding.
        for (const QString& number : chunk) {
            const auto row = rows.constFind(number);
            if (row == rows.constEnd()) {
                continue; // selected but not a book
            }
            QString key;
            if (keyOf.contains(number)) {
                key = QStringLiteral("k:") + keyOf.value(number);
            } else {
                const QString isbn = catalix::isbnkit::IsbnKey(text(*row, u"标准ISBN"));
                key = isbn.isEmpty() ? QString(QStringLiteral("i:") + number)
                                     : QString(QStringLiteral("b:") + isbn + u'\x1f' + text(*row, u"书籍名称"));
            }
            auto at = groupOf.constFind(key);
            if (at == groupOf.constEnd()) {
                Group g;
                g.row = *row;
                // Kept bytes are taken only from the item that opens the group.
                if (keyOf.contains(number)) {
                    g.kept = keptByKey.value(keyOf.value(number));
                }
                groups << g;
                at = groupOf.insert(key, groups.size() - 1);
            }
            groups[*at].items << MarcExportItem{number, text(*row, u"索取号"), text(*row, u"中图分类"),
                                                text(*row, u"种次号"), text(*row, u"分卷册号")};
        }
        for (const Group& g : groups) {
            bool built = true;
            // A kept record is used only if it parses and has fields; otherwise the record is
            // built from the first item's row.
            if (!g.kept.isEmpty()) {
                marc::TIsoReader reader{QByteArrayView(g.kept)};
                if (reader.next(marc) && marc.FieldsCount() > 0) {
                    setHoldings(g.items, marc);
                    built = false;
                }
            }
            if (built) {
                buildRecord(g.row, g.items, marc);
            }
            if (xml) {
                xml->write(marc);
            } else {
                QString why;
                const QByteArray bytes = iso2709Bytes(marc, options.encoding, &why);
                // One record that cannot be written aborts the whole export and names the group's
                // first item.
                if (bytes.isEmpty()) {
                    out.error = QStringLiteral("书籍 %1 的记录无法写出：%2").arg(g.items.first().number, why);
                    file.cancelWriting();
                    return out;
                }
                file.write(bytes);
            }
            ++out.records;
            out.items += static_cast<int>(g.items.size());
        }
        // Checked after each whole chunk. A false return discards everything written so far.
        if (progress && !progress(static_cast<int>(std::min(total, from + ChunkSize)), static_cast<int>(total))) {
            file.cancelWriting();
            out.error = QStringLiteral("已取消，未写出文件");
            return out;
        }
    }
    if (xml) {
        xml->finish();
    }
    // A failed commit means no file, so the counts are reset to zero with the error.
    if (!file.commit()) {
        out.error = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        out.records = out.items = 0;
        return out;
    }
    out.ok = true;
    return out;
}

struct MarcXmlWriter::Impl {
    QXmlStreamWriter xml;
};

// Opens the document and the collection element at once. finish must run before the device is
// committed, or the collection stays open.
MarcXmlWriter::MarcXmlWriter(QIODevice* device)
    : m_impl(new Impl) {
    m_impl->xml.setDevice(device);
    m_impl->xml.setAutoFormatting(true);
    m_impl->xml.writeStartDocument();
    m_impl->xml.writeDefaultNamespace(QStringLiteral("http://www.loc.gov/MARC21/slim"));
    m_impl->xml.writeStartElement(QStringLiteral("collection"));
}

MarcXmlWriter::~MarcXmlWriter() {
    delete m_impl;
}

void MarcXmlWriter::write(const marc::TMarc& marc) {
    QXmlStreamWriter& x = m_impl->xml;
    x.writeStartElement(QStringLiteral("record"));
    // The leader is padded with spaces or cut to exactly LeaderLength characters.
    x.writeTextElement(QStringLiteral("leader"), xmlText(marc.LDR().leftJustified(marc::LeaderLength, u' ', true)));
    for (const auto& field : marc.Fields()) {
        // Control fields carry only their data. Data fields carry both indicators and one subfield
        // element per subfield, in record order.
        if (marc.IsCtrlField(field->Name)) {
            x.writeStartElement(QStringLiteral("controlfield"));
            x.writeAttribute(QStringLiteral("tag"), xmlText(field->Name));
            x.writeCharacters(xmlText(field->Data()));
            x.writeEndElement();
            continue;
        }
        x.writeStartElement(QStringLiteral("datafield"));
        x.writeAttribute(QStringLiteral("tag"), xmlText(field->Name));
        x.writeAttribute(QStringLiteral("ind1"), xmlText(QString(field->Indicator1)));
        x.writeAttribute(QStringLiteral("ind2"), xmlText(QString(field->Indicator2)));
        for (const auto& sub : field->SubFields()) {
            x.writeStartElement(QStringLiteral("subfield"));
            x.writeAttribute(QStringLiteral("code"), xmlText(sub->Name));
            x.writeCharacters(xmlText(sub->Data));
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement();
}

// Closes the collection opened by the constructor, then the document.
void MarcXmlWriter::finish() {
    m_impl->xml.writeEndElement();
    m_impl->xml.writeEndDocument();
}

} // namespace catalix::desk
