/*
 * Opens an Excel workbook according to its first bytes. A .xlsx package is read in place through
 * its relationship files, its workbook XML, its shared strings and its styles. A .xls file is read
 * by a reader child, whose answer lists either the sheet names or one sheet's rows. Workbook::open
 * loads the sheet directory once, and each later open of a sheet makes a fresh cursor, either from
 * the sheet's XML or from a new run of the child. An .xls cursor in import mode takes its column
 * names from the first used row and fills in blank rows; in cells mode it returns the used rows as
 * read.
 */
#include "lending/maintenance/workbook.h"

#include "lending/maintenance/celltext.h"
#include "lending/maintenance/xlsanswer.h"
#include "lending/maintenance/xlsreaderchild.h"
#include "lending/maintenance/xlsxcursor.h"
#include "lending/maintenance/ziparchive.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

using namespace detail;

// ---- .xlsx ----

// A part named by a relationship: relative to the folder of the part that names it, or absolute.
// Some writers separate the folders with backslashes.
QString resolvePart(const QString& folder, QString target) {
    // Backslashes become slashes, an absolute target drops the folder, and .. climbs one folder
    // but never above the root. From folder xl, worksheets/sheet1.xml gives
    // xl/worksheets/sheet1.xml, ../docProps/app.xml gives docProps/app.xml, and /xl/styles.xml
    // gives xl/styles.xml.
    target.replace(u'\\', u'/');
    QStringList parts = target.startsWith(u'/') ? QStringList() : folder.split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty()) {
                parts.removeLast();
            }
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

struct Relationship {
    QString type;
    QString target;
};

// The main namespaces of a workbook part, transitional and strict; elements of the same local name in
// extension namespaces (x15:workbookPr) say something else.
bool isMainNamespace(QStringView uri) {
    // A part written with no namespace at all is also taken as main.
    return uri.isEmpty() || uri == u"http://schemas.openxmlformats.org/spreadsheetml/2006/main" ||
           uri == u"http://purl.oclc.org/ooxml/spreadsheetml/main";
}

class XlsxWorkbook final : public Workbook {
public:
    explicit XlsxWorkbook(const QString& path)
        : m_zip(path) {
        m_path = path;
    }

    bool load(QString* error) {
        if (!m_zip.isOpen()) {
            *error = u"文件无法打开，或不是Excel工作簿。"_s;
            return false;
        }
        // The workbook part is where the package's relationships say; most writers put it at
        // xl/workbook.xml, which serves when they say nothing.
        QString part = u"xl/workbook.xml"_s;
        for (const Relationship& r : relationships(m_zip.read(u"_rels/.rels"_s))) {
            // A relationship's target is used only if the package actually holds that part.
            if (r.type.endsWith(u"/officeDocument") && m_zip.contains(resolvePart({}, r.target))) {
                part = resolvePart({}, r.target);
                break;
            }
        }
        bool ok = false;
        const QByteArray workbook = m_zip.read(part, &ok);
        if (!ok) {
            *error = u"文件不是Excel工作簿(缺少工作簿目录)。"_s;
            return false;
        }
        // The workbook part's own relationships sit in a _rels folder beside it. For
        // xl/workbook.xml, slash is 2, folder is xl and the file read is
        // xl/_rels/workbook.xml.rels. A part at the root gives slash -1 and an empty folder.
        const qsizetype slash = part.lastIndexOf(u'/');
        const QString folder = slash < 0 ? QString() : part.first(slash);
        const QHash<QString, Relationship> targets =
            relationships(m_zip.read(resolvePart(folder, u"_rels/"_s + part.mid(slash + 1) + u".rels"_s)));
        // Shared strings and styles default to files beside the workbook part, and are replaced by
        // whatever its relationships name.
        m_stringsPart = resolvePart(folder, u"sharedStrings.xml"_s);
        m_stylesPart = resolvePart(folder, u"styles.xml"_s);
        for (const Relationship& r : targets) {
            if (r.type.endsWith(u"/sharedStrings")) {
                m_stringsPart = resolvePart(folder, r.target);
            } else if (r.type.endsWith(u"/styles")) {
                m_stylesPart = resolvePart(folder, r.target);
            }
        }
        QXmlStreamReader xml(workbook);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement) {
                continue;
            }
            // Only the main namespace's workbookPr sets the 1904 date system, which reaches the
            // sheet reader through m_context.
            if (xml.name() == u"workbookPr" && isMainNamespace(xml.namespaceUri())) {
                const QStringView v = xml.attributes().value(QLatin1String("date1904"));
                m_context.date1904 = v == u"1" || v == u"true";
            } else if (xml.name() == u"sheet") {
                const QXmlStreamAttributes a = xml.attributes();
                QString rid;
                // The relationship id is matched by its local name, whatever its prefix. An id
                // with no relationship stores an empty part, so m_sheets and m_parts stay aligned
                // index for index.
                for (const QXmlStreamAttribute& attribute : a) {
                    if (attribute.name() == u"id") {
                        rid = attribute.value().toString();
                    }
                }
                const QString target = targets.value(rid).target;
                m_sheets << a.value(QLatin1String("name")).toString();
                m_parts << (target.isEmpty() ? QString() : resolvePart(folder, target));
            }
        }
        if (xml.hasError()) {
            *error = u"工作簿目录无法读取："_s + xml.errorString();
            return false;
        }
        return true;
    }

protected:
    std::unique_ptr<SheetCursor> open(const QString& name, bool cells, QString* error) override {
        const qsizetype index = m_sheets.indexOf(name);
        if (index < 0) {
            *error = u"工作簿中没有工作表 "_s + name;
            return nullptr;
        }
        // Shared strings and styles are loaded when the first sheet is opened, once per workbook,
        // and are kept in m_context for every later sheet.
        if (!m_sharedLoaded) {
            loadSharedStrings();
            loadStyles();
            m_sharedLoaded = true;
        }
        bool ok = false;
        QByteArray data = m_zip.read(m_parts.at(index), &ok);
        if (!ok) {
            *error = u"工作表 "_s + name + u" 无法读取。"_s;
            return nullptr;
        }
        // The sheet's bytes are moved into the reader, which gets the workbook's context by
        // address.
        return openXlsxSheet(std::move(data), &m_context, cells, error);
    }

private:
    static QHash<QString, Relationship> relationships(const QByteArray& data) {
        QHash<QString, Relationship> out;
        QXmlStreamReader xml(data);
        while (!xml.atEnd()) {
            // External targets name nothing inside the package and are skipped; a repeated Id
            // keeps the last entry.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                xml.attributes().value(QLatin1String("TargetMode")) != u"External") {
                out.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                           Relationship{xml.attributes().value(QLatin1String("Type")).toString(),
                                        xml.attributes().value(QLatin1String("Target")).toString()});
            }
        }
        return out;
    }

    void loadSharedStrings() {
        QXmlStreamReader xml(m_zip.read(m_stringsPart));
        while (!xml.atEnd()) {
            // Strings are appended in document order, so a cell's shared-string index is its
            // position in the list.
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si") {
                m_context.strings << decodeCharacterEscapes(readRichText(xml, u"si"));
            }
        }
    }

    void loadStyles() {
        QXmlStreamReader xml(m_zip.read(m_stylesPart));
        QHash<int, QString> formats;
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                // Custom number formats are collected by id; built-in ids have no entry and reach
                // kindOf with an empty code.
                if (xml.name() == u"numFmt") {
                    formats.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                   xml.attributes().value(QLatin1String("formatCode")).toString());
                } else if (xml.name() == u"cellXfs") {
                    inCellXfs = true;
                } else if (inCellXfs && xml.name() == u"xf") {
                    const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                    m_context.styleKinds << numberformat::kindOf(id, formats.value(id));
                }
            } else if (token == QXmlStreamReader::EndElement && xml.name() == u"cellXfs") {
                inCellXfs = false;
            }
        }
    }

    ZipArchive m_zip;
    QStringList m_parts;
    QString m_stringsPart;
    QString m_stylesPart;
    XlsxContext m_context;
    bool m_sharedLoaded = false;
};

// ---- .xls ----

// The rows of an .xls worksheet from the child's answer: the rows that hold a value, in order.
class XlsCursor final : public SheetCursor {
public:
    XlsCursor(QList<SheetRow> rows, bool cells)
        : m_rows(std::move(rows))
        , m_cells(cells) {
        // In cells mode the rows are returned exactly as they came. Otherwise the first used row
        // names the columns and is skipped, and the row count spans from it to the last used row:
        // a header at row 0 and a last value at row 10 give 10 rows, blanks included.
        if (m_cells) {
            m_rowCount = static_cast<int>(m_rows.size());
            return;
        }
        if (!m_rows.isEmpty()) {
            m_columns = headerNames(m_rows.first().cells);
            m_expected = m_rows.first().sheetRow + 1;
            m_rowCount = m_rows.constLast().sheetRow - m_rows.first().sheetRow;
            m_at = 1;
        }
    }
    bool next(SheetRow& row) override {
        if (m_at >= m_rows.size()) {
            return false;
        }
        if (m_cells) {
            row = m_rows.at(m_at++);
            return true;
        }
        // Blank rows between the used ones are rows of the worksheet too.
        if (m_expected < m_rows.at(m_at).sheetRow) {
            // With the header at row 0 and values at rows 1 and 4, next returns row 1, then rows 2
            // and 3 as empty cells, then row 4.
            row.sheetRow = m_expected++;
            row.cells = QStringList(m_columns.size());
            return true;
        }
        row = m_rows.at(m_at++);
        // Each row is cut or padded to the number of header columns.
        row.cells.resize(m_columns.size());
        m_expected = row.sheetRow + 1;
        return true;
    }

private:
    QList<SheetRow> m_rows;
    bool m_cells = false;
    qsizetype m_at = 0;
    int m_expected = 0;
};

class XlsWorkbook final : public Workbook {
public:
    explicit XlsWorkbook(const QString& path) { m_path = path; }

    bool load(QString* error) {
        QByteArray bytes;
        // For the directory the child is given only the path. Its exit code picks the message, and
        // a directory answer that carries a sheet is refused as unreadable.
        const int code = runXlsReader({m_path}, &bytes);
        xlsanswer::Answer answer;
        if (code == xlsanswer::DirectoryUnreadable) {
            *error = u"工作簿目录无法读取。"_s;
            return false;
        }
        if (code == xlsanswer::Encrypted) {
            *error = u"工作簿设有密码保护，无法读取：请在Excel中取消密码后另存。"_s;
            return false;
        }
        if (code != xlsanswer::Ok || !xlsanswer::decode(bytes, &answer) || answer.hasSheet) {
            *error = u"文件无法作为Excel工作簿(.xls)读取。"_s;
            return false;
        }
        m_sheets = std::move(answer.sheets);
        return true;
    }

protected:
    std::unique_ptr<SheetCursor> open(const QString& name, bool cells, QString* error) override {
        const qsizetype index = m_sheets.indexOf(name);
        QByteArray bytes;
        // A name missing from the directory fails without running the child; otherwise the sheet
        // is asked for by its index.
        const int code =
            index < 0 ? int(xlsanswer::NoSuchSheet) : runXlsReader({m_path, QString::number(index)}, &bytes);
        if (code == xlsanswer::NoSuchSheet) {
            *error = u"工作簿中没有工作表 "_s + name;
            return nullptr;
        }
        xlsanswer::Answer answer;
        // Other sheet names mean the file was replaced since it was opened: the index is not this sheet's.
        if (code != xlsanswer::Ok ||
            !xlsanswer::decode(bytes, &answer, cells ? CellValues::Exact : CellValues::Import) || !answer.hasSheet ||
            answer.sheets != m_sheets) {
            *error = u"工作表 "_s + name + u" 无法读取。"_s;
            return nullptr;
        }
        return std::make_unique<XlsCursor>(std::move(answer.rows), cells);
    }
};

} // namespace

std::unique_ptr<Workbook> Workbook::open(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = u"文件无法打开："_s + path;
        return nullptr;
    }
    // Eight bytes cover both signatures. The file is closed again because each workbook type reads
    // it in its own way.
    const QByteArray magic = file.read(8);
    file.close();
    // A .xlsx package is a zip archive, and zip files begin with PK.
    if (magic.startsWith("PK")) {
        auto book = std::make_unique<XlsxWorkbook>(path);
        if (!book->load(error)) {
            return nullptr;
        }
        return book;
    }
    // The other accepted signature sends the file to the .xls reader; anything else is refused.
    if (magic.startsWith("\xD0\xCF\x11\xE0")) {
        auto book = std::make_unique<XlsWorkbook>(path);
        if (!book->load(error)) {
            return nullptr;
        }
        return book;
    }
    *error = u"文件不是Excel工作簿：只能读取 .xlsx 和 .xls 文件。"_s;
    return nullptr;
}

} // namespace lendora::maintenance
