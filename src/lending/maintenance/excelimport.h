#pragma once

#include "core/notice.h"
#include "db/database.h"
#include "lending/maintenance/workbook.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace lendora::maintenance {

// The four tables a workbook can be imported into.
enum class ImportTarget { Books, Periodicals, Readers, Loans };

// "书籍资料", "期刊资料", "读者资料", "书籍借阅记录"; nothing for any other text.
std::optional<ImportTarget> importTargetFromName(const QString& name);
QString importTargetName(ImportTarget target);
QStringList importTargetNames();

// How one worksheet column is stored.
struct ImportColumn {
    enum class Kind {
        Key,      // the row's number, padded; an empty cell skips the row
        Required, // text; an empty cell stops the import
        Text,     // stored as read
        Number,   // numeric value (money or count)
        Date,     // a date written as text or as a date cell
        YesNo,    // 是否注销: empty, False, 否 and 0 store no
    };
    QString sheetColumn;
    QStringList tableColumns; // where it is stored (价格 goes to two)
    Kind kind = Kind::Text;
    QVariant empty;   // stored when the cell is empty; a null QVariant leaves the column unset
    int padWidth = 0; // Key and the loan's 读者编号: 0 = the target's own width (set by the import)
};

// The number widths the desk loaded from the `system` row at login.
struct NumberWidths {
    int books = 8;
    int periodicals = 5;
    int readers = 5;
};

// The worksheet columns of a target in template order, with their rules, and the table columns
// that are always written with a fixed value (选中 0, 借出操作员 empty).
std::vector<ImportColumn> importColumns(ImportTarget target, const NumberWidths& widths);
QVariantHash importFixedValues(ImportTarget target);

// An accession or reader number as the import writes it: trimmed, and a whole number shorter than
// the width gets leading zeros (width 7: 123 → 0000123); a longer number or any other text stays as
// it is ("TS002 " → "TS002").
QString padNumber(const QString& cell, int width);

// Whether a column is stored trimmed, as the desks store what is typed and look it up: the numbers,
// the title or name, and the ISBN/ISSN. Other texts are stored as the workbook holds them.
bool storedTrimmed(const ImportColumn& column);

// The questions and progress of one import; the window answers with boxes, the headless tool
// with its options, tests with fixed answers.
class ImportPrompts {
public:
    virtual ~ImportPrompts() = default;
    // A duplicate warning (OK/Cancel). False (Cancel) silences the warnings for the rest of the import.
    virtual bool warnDuplicate(const QString& text) = 0;
    // "正在导入…" after each worksheet row.
    virtual void progress(const QString& text, int imported, int total) = 0;
    // The closing question (Yes/No); Yes keeps the import.
    virtual bool confirm(const QString& text) = 0;

protected:
    ImportPrompts() = default;
    ImportPrompts(const ImportPrompts&) = default;
    ImportPrompts& operator=(const ImportPrompts&) = default;
};

struct ImportOutcome {
    enum class Result {
        Committed, // the operator kept the import
        Discarded, // the operator answered No: nothing remains
        Failed,    // a row or the database stopped it: rolled back, nothing remains
    };
    Result result = Result::Failed;
    int imported = 0;
    int duplicates = 0;
    int total = 0;               // worksheet data rows
    QList<int> duplicateRows;    // worksheet rows not imported because their number exists
    std::vector<Notice> notices; // shown in this order (failures)
    QString question;            // the closing question as asked
};

// Imports the rows of a worksheet into a target table in one transaction: each row with a number
// is looked up (rows imported earlier in the same run count as existing), new ones are appended
// with the column rules of the target, and the operator's answer to the closing question commits
// or rolls back everything. Loan records are appended without a duplicate check and change no book
// or reader row. The running numbers of the `system` row are neither read nor advanced.
ImportOutcome importSheet(db::Database& db, Workbook& workbook, const QString& sheet, ImportTarget target,
                          const NumberWidths& widths, ImportPrompts& prompts);

// The texts of the import.
QString duplicateWarningText(ImportTarget target, int sheetRow);
QString closingQuestionText(ImportTarget target, int imported, int duplicates);
QString progressText(int imported, int total);
Notice rowFailureNotice(int sheetRow, const QString& column, const QString& description = {});
Notice templateFailureNotice(); // "检查模版格式是否正确！"
Notice noTargetNotice();        // "请选择目标数据库表"

// Writes the empty template ("资料模版") of a target: one worksheet named after the table with
// the header row of its columns.
bool writeImportTemplate(ImportTarget target, const QString& path, QString* error);

} // namespace lendora::maintenance
