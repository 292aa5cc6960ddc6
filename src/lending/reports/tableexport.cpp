/*
 * Writes a TableSource to an xlsx, CSV or PDF file, and picks file names and suffixes for it. Each
 * writer reads the column list first, then streams rows through forEachRow. Rows go into a side
 * file, a QSaveFile or a temporary part file, that replaces the target only once every row has
 * gone through. A failed or cancelled export therefore leaves the old file in place. A failing row
 * source becomes its report error text, and a cancel reported by wasCancelled becomes a cancelled
 * outcome. exportStatement wraps all this for one typed query, with the database switched to
 * read-only for the run.
 */
#include "lending/reports/tableexport.h"

#include "db/dberror.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace lendora::reports {

std::optional<ExportFormat> exportFormatFromName(const QString& name) {
    QString n = name.trimmed().toLower();
    // Accepts a bare name or a file name: "XLSX", " csv " and "report.pdf" all map to a format;
    // anything else gives nullopt.
    if (n.contains(QLatin1Char('.'))) {
        n = QFileInfo(n).suffix();
    }
    if (n == QLatin1String("xlsx")) {
        return ExportFormat::Xlsx;
    }
    if (n == QLatin1String("csv")) {
        return ExportFormat::Csv;
    }
    if (n == QLatin1String("pdf")) {
        return ExportFormat::Pdf;
    }
    return std::nullopt;
}

QString exportFormatSuffix(ExportFormat format) {
    switch (format) {
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Csv:
        return QStringLiteral("csv");
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    }
    return {};
}

namespace {

ExportOutcome failed(const QString& text) {
    ExportOutcome o;
    o.error = text;
    return o;
}

QString cannotWrite(const QString& path) {
    return QStringLiteral("不能写入文件: ") + QDir::toNativeSeparators(path);
}

ExportOutcome cancelledOutcome() {
    ExportOutcome o;
    o.cancelled = true;
    o.error = QStringLiteral("输出已取消");
    return o;
}

// What a failed row source means for the operator.
ExportOutcome sourceFailed(const db::DbError& error) {
    // Prefers the report text meant for the operator, and falls back to the engine's description
    // when that text is empty.
    ExportOutcome o = failed(db::ReportError(error).text);
    if (o.error.isEmpty()) {
        o.error = error.description;
    }
    return o;
}

// Sheet names: at most 31 characters, none of []:*?/\.
QByteArray sheetName(const QString& title) {
    QString n = title;
    n.replace(QRegularExpression(QStringLiteral("[\\[\\]:*?/\\\\]")), QStringLiteral("_"));
    // The string is trimmed and cut after the replacement, so the 31-character limit counts
    // replaced characters. A title of only spaces, or none, becomes Sheet1.
    n = n.trimmed().left(31);
    if (n.isEmpty()) {
        n = QStringLiteral("Sheet1");
    }
    return n.toUtf8();
}

QString csvCell(const QString& text, ColumnKind kind) {
    QString t = text;
    // Cells of non-numeric columns that start with =, +, @ or - get a leading apostrophe, so a
    // spreadsheet opening the file reads them as text. "-3.5" is a number and is left alone, while
    // "-abc" becomes "'-abc".
    if (!isNumericKind(kind) && !t.isEmpty()) {
        const QChar c = t.at(0);
        const bool negativeNumber = c == QLatin1Char('-') && parseNumberCell(t).has_value();
        if ((c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('@') || c == QLatin1Char('-')) &&
            !negativeNumber) {
            t.prepend(QLatin1Char('\''));
        }
    }
    // A cell with a comma, quote or line break is wrapped in quotes with each inner quote doubled,
    // so a"b,c becomes "a""b,c".
    if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('"')) || t.contains(QLatin1Char('\n')) ||
        t.contains(QLatin1Char('\r'))) {
        t.replace(QLatin1String("\""), QLatin1String("\"\""));
        t = QLatin1Char('"') + t + QLatin1Char('"');
    }
    return t;
}

} // namespace

ExportOutcome exportCsv(const TableSource& source, const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failed(cannotWrite(path));
    }
    const QList<ExportColumn> columns = source.columns();
    // The buffer starts with a UTF-8 byte-order mark before the header line. Lines are gathered
    // and written out once the buffer passes 64 KiB.
    QByteArray chunk("\xEF\xBB\xBF");
    auto writeLine = [&](const QStringList& cells, bool header) {
        QStringList out;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // Header cells, and cells past the known columns, are treated as Text, so the
            // apostrophe rule applies to them.
            out << csvCell(cells.at(c), header || c >= columns.size() ? ColumnKind::Text : columns.at(c).kind);
        }
        chunk += out.join(QLatin1Char(',')).toUtf8();
        chunk += "\r\n";
        if (chunk.size() > (1 << 16)) {
            file.write(chunk);
            chunk.clear();
        }
    };
    QStringList titles;
    for (const ExportColumn& c : columns) {
        titles << c.title;
    }
    writeLine(titles, true);
    ExportOutcome outcome;
    const db::DbStatus s = source.forEachRow([&](const QStringList& row) {
        writeLine(row, false);
        ++outcome.rows;
        return true;
    });
    // A source error is tested before cancellation. Either way, cancelWriting drops what was
    // written and the target is not touched.
    if (!s || source.wasCancelled()) {
        file.cancelWriting();
        return s ? cancelledOutcome() : sourceFailed(s.error);
    }
    // The last partial chunk must be written before commit, or the file would lose its tail rows.
    file.write(chunk);
    if (!file.commit()) {
        return failed(cannotWrite(path));
    }
    outcome.ok = true;
    return outcome;
}

ExportOutcome exportXlsx(const TableSource& source, const QString& title, const QString& path) {
    // The workbook is built under a name of its own beside the target (removed unless it becomes
    // the target), so the target is either the old file or the whole new one.
    const QFileInfo target(path);
    // The part file lives in the target's directory so the rename below stays within one file
    // system; its name starts with a dot and ends in .part.
    QTemporaryFile part(
        target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral(".XXXXXX.part")));
    if (!part.open()) {
        return failed(cannotWrite(path));
    }
    // The file is closed at once because the library opens it by name. The QTemporaryFile object
    // keeps the name and deletes the file on any early return.
    part.close();
    const QByteArray file = QFile::encodeName(part.fileName());
    lxw_workbook_options options{};
    // In constant-memory mode rows are flushed as they are written, so rows must be written in
    // ascending order, header first.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(file.constData(), &options);
    if (!book) {
        return failed(cannotWrite(path));
    }
    const QByteArray name = sheetName(title);
    lxw_worksheet* sheet = workbook_add_worksheet(book, name.constData());
    lxw_format* bold = workbook_add_format(book);
    format_set_bold(bold);
    format_set_bg_color(bold, 0xC0C0C0);
    lxw_format* money = workbook_add_format(book);
    format_set_num_format(money, "0.00");
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(book);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");

    const QList<ExportColumn> columns = source.columns();
    for (qsizetype c = 0; c < columns.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        // Width grows with the title's UTF-8 bytes: "书籍编号" has 12 bytes, giving 2 + 9.6 = 11.6.
        // That is then raised to 14 for a text column or 12 for a date column.
        double width = 2.0 + columns.at(c).title.toUtf8().size() * 0.8;
        if (columns.at(c).kind == ColumnKind::Date) {
            width = std::max(width, 12.0);
        } else if (columns.at(c).kind == ColumnKind::WideText || columns.at(c).kind == ColumnKind::Text) {
            width = std::max(width, 14.0);
        }
        worksheet_set_column(sheet, col, col, width, nullptr);
        worksheet_write_string(sheet, 0, col, columns.at(c).title.toUtf8().constData(), bold);
    }
    // The title row stays in view while scrolling.
    worksheet_freeze_panes(sheet, 1, 0);

    // Kinds are resolved once per column; a row longer than the columns writes its extra cells as
    // text.
    std::vector<ColumnKind> kinds;
    kinds.reserve(static_cast<size_t>(columns.size()));
    for (const ExportColumn& c : columns) {
        kinds.push_back(c.kind);
    }
    RegularDays days;
    QByteArray utf8;
    ExportOutcome outcome;
    lxw_row_t r = 1;
    const db::DbStatus s = source.forEachRow([&](const QStringList& row) {
        const qsizetype n = row.size();
        for (qsizetype c = 0; c < n; ++c) {
            const QString& text = row.at(c);
            // Empty cells are not written at all, leaving a blank cell rather than an empty
            // string.
            if (text.isEmpty()) {
                continue;
            }
            const auto col = static_cast<lxw_col_t>(c);
            const ColumnKind kind = c < qsizetype(kinds.size()) ? kinds[size_t(c)] : ColumnKind::Text;
            if (isNumericKind(kind)) {
                // A numeric or date cell whose text doesn't parse falls through and is written as
                // text below.
                if (const std::optional<double> v = parseNumberCell(text)) {
                    worksheet_write_number(sheet, r, col, *v, kind == ColumnKind::Money ? money : nullptr);
                    continue;
                }
            } else if (kind == ColumnKind::Date) {
                if (const std::optional<CellDateTime> dt = parseDateCell(text, days)) {
                    lxw_datetime value{dt->year, dt->month, dt->day, dt->hour, dt->minute, double(dt->second)};
                    // A value at midnight gets the date-only format; any other gets date and time.
                    worksheet_write_datetime(sheet, r, col, &value, dt->isMidnight() ? date : dateTime);
                    continue;
                }
            }
            // The UTF-8 bytes must stay alive during the write call; one buffer is reused for
            // every text cell.
            utf8 = text.toUtf8();
            worksheet_write_string(sheet, r, col, utf8.constData(), nullptr);
        }
        ++r;
        ++outcome.rows;
        // Returns false once r reaches LXW_ROW_MAX, the library's row limit, so no row is written
        // past it.
        return r < LXW_ROW_MAX;
    });
    // The workbook is closed before any check, so it is finished on every path; an early return
    // then leaves the part file to the QTemporaryFile to delete.
    const lxw_error closed = workbook_close(book);
    if (!s) {
        return sourceFailed(s.error);
    }
    if (source.wasCancelled()) {
        return cancelledOutcome();
    }
    if (closed != LXW_NO_ERROR) {
        return failed(cannotWrite(path) + QStringLiteral(" (") + QString::fromUtf8(lxw_strerror(closed)) +
                      QLatin1Char(')'));
    }
    // The part file was made private; the workbook gets what the file it replaces had, or what a
    // new file gets.
    const QFileDevice::Permissions permissions = target.exists() ? QFile::permissions(target.absoluteFilePath())
                                                                 : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                       QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                                       QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // The default for a new file is read and write for the owner, and read for group and others.
    part.setPermissions(permissions);
    std::error_code renamed;
    // The rename replaces an existing target in one step; if it fails, the part file is still
    // removed automatically.
    std::filesystem::rename(std::filesystem::path(file.toStdString()),
                            std::filesystem::path(QFile::encodeName(target.absoluteFilePath()).toStdString()), renamed);
    if (renamed) {
        return failed(cannotWrite(path));
    }
    // After the rename the part's old name no longer exists, so auto-remove is switched off.
    part.setAutoRemove(false);
    outcome.ok = true;
    return outcome;
}

ExportOutcome exportPdf(const TableSource& source, const ListPrintJob& job, const QString& path) {
    // QPdfWriter painting text needs a GUI application, so a core-only process gets an error
    // message instead.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return failed(QStringLiteral("没有图形环境，不能输出PDF文件"));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return failed(cannotWrite(path));
    }
    QString error;
    int pages = -1;
    {
        // The writer lives in its own block, so it is gone before the file is committed or
        // dropped.
        QPdfWriter writer(&file);
        writer.setTitle(job.title);
        writer.setCreator(QStringLiteral("Lendora"));
        // The page is A4 at 300 dpi with 15 mm margins, turned landscape when
        // ListPrinter::prefersLandscape says so for this source and font.
        writer.setResolution(300);
        const bool across = ListPrinter::prefersLandscape(source, job.font);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         across ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(15, 15, 15, 15), QPageLayout::Millimeter));
        pages = ListPrinter::print(&writer, source, job, &error);
    }
    if (source.wasCancelled()) {
        file.cancelWriting();
        return cancelledOutcome();
    }
    // print returns the page count, or a negative number with `error` filled in.
    if (pages < 0) {
        file.cancelWriting();
        return failed(error);
    }
    if (!file.commit()) {
        return failed(cannotWrite(path));
    }
    ExportOutcome outcome;
    outcome.ok = true;
    // The row count is taken from the source, since this path doesn't count rows itself.
    outcome.rows = source.rowCount();
    return outcome;
}

QString exportFileName(const QString& title) {
    // 80 characters of three UTF-8 bytes each, with ".xlsx", stay under the usual 255-byte limit.
    constexpr qsizetype kLongest = 80;
    QString name;
    for (const QChar c : title.trimmed().left(kLongest)) {
        const bool unfit = c.category() == QChar::Other_Control || QStringView(u"\\/:*?\"<>|").contains(c);
        name += unfit ? QLatin1Char('_') : c;
    }
    if (name.isEmpty()) {
        name = QStringLiteral("列表");
    }
    return name + QStringLiteral(".xlsx");
}

QString exportPathWithSuffix(const QString& typed, ExportFormat chosen, const QString& proposedName) {
    // Empty input stays empty. The proposed name with a known suffix takes the chosen suffix, so
    // "借阅.xlsx" with CSV chosen gives "借阅.csv". Any other known suffix is kept as typed: "x.pdf"
    // stays even with xlsx chosen. Anything else gets the chosen suffix appended, so "a.txt"
    // becomes "a.txt.csv".
    if (typed.isEmpty()) {
        return typed;
    }
    const QFileInfo info(typed);
    const bool known = exportFormatFromName(info.suffix()).has_value();
    if (known && !proposedName.isEmpty() && info.fileName() == proposedName) {
        // Only the suffix letters are cut, so the dot stays.
        return typed.left(typed.size() - info.suffix().size()) + exportFormatSuffix(chosen);
    }
    if (known) {
        return typed;
    }
    return typed + QLatin1Char('.') + exportFormatSuffix(chosen);
}

ExportOutcome exportTable(const TableSource& source, ExportFormat format, const ListPrintJob& job,
                          const QString& path) {
    switch (format) {
    case ExportFormat::Xlsx:
        return exportXlsx(source, job.title, path);
    case ExportFormat::Csv:
        return exportCsv(source, path);
    case ExportFormat::Pdf:
        return exportPdf(source, job, path);
    }
    // Reached only for a value outside the three formats.
    return failed(QStringLiteral("不支持的格式"));
}

ExportOutcome exportStatement(db::Database& db, const QString& statement, const QString& title, ExportFormat format,
                              const QString& path, const QString& operatorName) {
    // Anything but a single query is refused before the database is touched.
    if (!PagedResult::isSingleQuery(statement)) {
        return failed(QStringLiteral("只能输出查询语句"));
    }
    const bool server = db.engine() == db::Engine::Postgres;
    // The engine itself refuses writes while the export runs.
    std::optional<db::Transaction> readOnly;
    if (server) {
        readOnly.emplace(db);
        if (!readOnly->status() || !db.exec(QStringLiteral("SET TRANSACTION READ ONLY"))) {
            return failed(QStringLiteral("数据库不能只读打开"));
        }
    } else if (!db.exec(QStringLiteral("PRAGMA query_only = 1"))) {
        return failed(QStringLiteral("数据库不能只读打开"));
    }
    ExportOutcome outcome;
    {
        // The result lives in its own block, so it is released before query_only is switched off.
        PagedResult result(db);
        if (const db::DbStatus s = result.open(statement); !s) {
            outcome = sourceFailed(s.error);
        } else {
            ListPrintJob job;
            job.title = title;
            job.operatorName = operatorName;
            outcome = exportTable(ResultTableSource(result), format, job, path);
        }
    }
    if (!server) {
        db.exec(QStringLiteral("PRAGMA query_only = 0"));
    }
    return outcome;
}

} // namespace lendora::reports
