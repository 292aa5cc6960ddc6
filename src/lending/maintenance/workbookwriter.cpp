/*
 * Builds an .xlsx file with libxlsxwriter from a list of sheets, each a grid of texts with the
 * header row first. Rows are written strictly in order because the workbook runs in
 * constant-memory mode, where a row cannot be revisited once a later row has been written. Empty
 * texts leave their cell unwritten. A failure to create the file or a worksheet, or to close the
 * workbook, fills *error and returns false.
 */
#include "lending/maintenance/workbook.h"

#include <QFile>

#include <xlsxwriter.h>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

// A text counts as a number only if it fits in 15 characters and has no leading zero before a
// digit: "007" stays text, while "0.5" and "0" become numbers.
bool isPlainNumber(const QString& text) {
    if (text.isEmpty() || text.size() > 15 || (text.startsWith(u'0') && text.size() > 1 && text.at(1) != u'.')) {
        return false; // numbers with leading zeros stay text, as they were typed
    }
    bool ok = false;
    text.toDouble(&ok);
    return ok && !text.contains(u'e', Qt::CaseInsensitive) && !text.startsWith(u'+') && !text.contains(u' ');
}

} // namespace

bool writeWorkbook(const QString& path, const QList<SheetData>& sheets, QString* error) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (book == nullptr) {
        *error = u"无法创建文件："_s + path;
        return false;
    }
    for (const SheetData& sheet : sheets) {
        lxw_worksheet* ws = workbook_add_worksheet(book, sheet.name.toUtf8().constData());
        if (ws == nullptr) {
            // The workbook is closed before returning so its handle is released.
            workbook_close(book);
            *error = u"无法创建工作表："_s + sheet.name;
            return false;
        }
        for (qsizetype r = 0; r < sheet.rows.size(); ++r) {
            const QStringList& row = sheet.rows.at(r);
            for (qsizetype c = 0; c < row.size(); ++c) {
                const QString& text = row.at(c);
                if (text.isEmpty()) {
                    continue;
                }
                const auto rr = static_cast<lxw_row_t>(r);
                const auto cc = static_cast<lxw_col_t>(c);
                // Row 0 is the header and is always written as text, so a column named "1990"
                // keeps its name as text.
                if (r > 0 && isPlainNumber(text)) {
                    worksheet_write_number(ws, rr, cc, text.toDouble(), nullptr);
                } else {
                    worksheet_write_string(ws, rr, cc, text.toUtf8().constData(), nullptr);
                }
            }
        }
    }
    const lxw_error result = workbook_close(book);
    if (result != LXW_NO_ERROR) {
        *error = u"无法写入文件："_s + path + u" ("_s + QString::fromUtf8(lxw_strerror(result)) + u')';
        return false;
    }
    return true;
}

} // namespace lendora::maintenance
