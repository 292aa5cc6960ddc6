#pragma once

#include "core/clock.h"
#include "core/notice.h"
#include "db/accession.h"
#include "db/database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantHash>

namespace lendora::catalogue {

// How a control of a record window is reset by 增加.
enum class ClearRule { Empty, Kept, Value };
enum class FieldType { Text, Combo, Memo, Date, Check };

// One field of a book or periodical record window: its label, control and column.
struct ItemField {
    QString column;
    QString label;
    QString control;
    FieldType type = FieldType::Text;
    ClearRule clear = ClearRule::Empty;
    QString clearValue;     // ClearRule::Value
    QString openingValue;   // what the window opens with
    QStringList choices;    // fixed combo list
    QString dictionary;     // combo list from this lookup table (its column of the same name)
    bool editWrites = true; // an edit stores it
    int maxLength = 0;
};

// Books (书籍资料) or periodicals (期刊资料): their table, columns, captions and messages.
struct ItemKind {
    enum Id { Book, Periodical };
    Id id = Book;
    db::AccessionKind accession = db::AccessionKind::Book;
    QString table;        // 书籍资料
    QString numberColumn; // 书籍编号
    QString isbnColumn;   // 标准ISBN
    QString titleColumn;  // 书籍名称
    QString priceTwin;    // 书籍价格: gets the price as text beside 价格
    QString loanTable;    // 书籍借阅记录
    QString caption;      // 图书管理
    QString windowName;   // fTSGL
    QString withdrawalCaption;
    QString withdrawalWindowName;
    QStringList searchLabels; // number, ISBN/ISSN, title
    QString lentRefusal;      // 该书籍已经借出，无法注销！
    QString withdrawnText;    // 已经注销
    QString classPurpose;     // 书籍 / 期刊: what the class picker is told
    QList<ItemField> fields;
    const ItemField* field(const QString& column) const;
};
const ItemKind& bookKind();
const ItemKind& periodicalKind();

// Cover pictures: files up to this size are stored; a larger one is left out without a word.
constexpr qint64 kCoverLimitBytes = 5'120'000;
// Periodicals warn about a chosen cover above this size (and still store it up to the limit).
constexpr qint64 kCoverWarningBytes = 512'000;

// A statement with its bound values.
struct BoundSql {
    QString sql;
    QVariantList params;
};

// The three search boxes of the record and withdrawal windows.
struct ItemSearch {
    QString number;
    QString isbn;
    QString title;
};

// The most rows one add writes for copies or volumes: a slip of the finger in the count box must
// not make the desk plan (and hold in one transaction) millions of rows.
constexpr qint64 kMaxRowsPerAdd = 9999;

// The row-count options of the book window.
enum class RowOption { Single, Copies, Volumes, TwoParts, ThreeParts };

// One add as the window hands it over: the record's columns as the controls hold them (texts,
// 入库时间 a QDate, 是否注销 a bool), the row-count option and the remembered running number.
struct AddRequest {
    QVariantHash values;
    RowOption option = RowOption::Single;
    QString count = QStringLiteral("2"); // copies or volumes
    QString unit = QStringLiteral("卷");
    db::SequenceMode mode = db::SequenceMode::Increment;
    qint64 taken = 0; // the running number last generated (or loaded at login)
    QString coverPath;
};

// What a save, withdrawal or check came to. `Invalid` and `Done` carry a message for a message box
// (and the control to focus), `Refused` and `Failed` a pop-up notice.
struct ItemOutcome {
    enum Kind { Done, Invalid, Refused, Failed };
    Kind kind = Done;
    QString message;
    QString focus; // control name
    Notice notice;
    qint64 counter = -1; // after an add: the kind's counter as now stored
    QStringList numbers; // the numbers written
    bool ok() const { return kind == Done; }
};

// One row an add writes.
struct PlannedRow {
    QString number;
    QString volume;   // 分卷册号
    QString sequence; // 种次号
    QString callNumber;
};

// The book and periodical records of the lending desk: search, show, add, edit, delete, cover
// pictures and withdrawal. Every write is one transaction; numbers are reserved on the `system` row.
class ItemService {
public:
    ItemService(db::Database& db, const Clock& clock, const ItemKind& kind)
        : m_db(db)
        , m_clock(clock)
        , m_kind(kind) {}

    const ItemKind& kind() const { return m_kind; }

    // The search of "查询 &L" (ordered by number) and the list the window opens with (books: added
    // since yesterday, newest number first; periodicals: the search). `ordered` false for the
    // withdrawal windows (table order). Search texts are matched anywhere, as bound patterns.
    BoundSql searchSql(const ItemSearch& search, bool ordered = true) const;
    BoundSql openingSql(const ItemSearch& search) const;
    db::DbResult<qint64> count(const BoundSql& sql) const;
    // The question asked before filling a list of this many rows or more.
    static constexpr qint64 kLargeList = 5001;
    static QString largeListQuestion() {
        return QStringLiteral("记录数量太多，如果预览将占用大量的系统资源，需要继续预览吗?");
    }
    static QString notFoundText() { return QStringLiteral("没有找到记录，请重新选择！"); }

    // Every column of the item `number`; empty when there is none.
    db::DbResult<QVariantHash> load(const QString& number) const;

    // 生成编号: the first number from the counter as stored now that no row holds yet (imported or
    // typed numbers are stepped over), and its running number.
    struct Proposal {
        QString number;
        qint64 taken = 0;
    };
    db::DbResult<Proposal> generateNumber() const;

    // The proposed 种次号 for a class (books by `mode`, periodicals the largest + 1).
    db::DbResult<qint64> proposeSequence(const QString& classNumber, db::SequenceMode mode, const QString& isbn) const;

    // The checks of 确定 in their order; Done when all pass. `editing`: a column given as an invalid
    // QVariant is one the window showed as Null and that is still empty; it passes.
    ItemOutcome validate(const QVariantHash& values, bool editing = false) const;
    // The rows an add writes (numbers, volume labels, sequence and call numbers).
    QList<PlannedRow> planRows(const AddRequest& request, const db::AccessionSettings& numbering) const;
    ItemOutcome add(const AddRequest& request);
    // Stores the edited record of `oldNumber`; a new number is carried into the loan records.
    // `shown` is the record as the window showed it when the edit began: when it holds 馆藏总量 and
    // 馆内剩余, they change by what was typed over it, keeping copies lent or returned meanwhile.
    // A column given as an invalid QVariant (shown as Null, still empty) is left as stored.
    ItemOutcome edit(const QString& oldNumber, const QVariantHash& values, const QString& coverPath,
                     const QVariantHash& shown = {});
    db::DbStatus remove(const QString& number);
    db::DbStatus clearCover(const QString& number);
    // Marks the item withdrawn unless it is lent out.
    ItemOutcome withdraw(const QString& number);

    // The bytes stored for a chosen cover file: empty when none was chosen, it cannot be read or it
    // is over kCoverLimitBytes.
    static QByteArray coverBytes(const QString& path);
    // The warning shown when a cover is chosen (periodicals over kCoverWarningBytes); empty when none.
    QString coverWarning(const QString& path) const;

private:
    QVariantList rowValues(const QVariantHash& values, const QStringList& columns) const;
    QStringList writtenColumns(bool edit) const;

    db::Database& m_db;
    const Clock& m_clock;
    const ItemKind& m_kind;
};

} // namespace lendora::catalogue
