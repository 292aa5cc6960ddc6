#pragma once

#include "cataloguing/desk/numbering.h"
#include "core/clock.h"
#include "core/money.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantHash>

#include <optional>

namespace catalix::marc {
class TMarc;
}

namespace catalix::desk {

class TBasicDm;

// The book form of the auto-entry window, by the columns of 书籍资料 it fills.
struct BookForm {
    QString number;                          // 书籍编号
    QString isbn;                            // 标准ISBN
    QString title;                           // 书籍名称
    QString author;                          // 作者信息
    lendora::Money price;                    // 价格
    QString pages;                           // 书籍页数
    QString total = QStringLiteral("1");     // 馆藏总量
    QString remaining = QStringLiteral("1"); // 馆内剩余
    QString format;                          // 书籍开本
    QString edition;                         // 书籍版次
    QString language;                        // 所属语种
    QString layout;                          // 印刷版面
    QString status = QStringLiteral("在馆"); // 在馆状态
    QString className;                       // 分类名称
    QString classNumber;                     // 中图分类
    QString sequence;                        // 种次号
    QString callNumber;                      // 索取号
    QString shelf;                           // 存放位置
    QString site;                            // 馆藏地
    QString kind = QStringLiteral("图书");   // 文献类别
    QString summary;                         // 内容简介
    QString memo;                            // 备注
    QString volume;                          // 分卷册号
    QString series;                          // 所属丛书
    QDateTime arrival;                       // 入库时间
    QString pubDate;                         // 出版日期
    QString subject;                         // 主题词
    QString place;                           // 出版地点
    QString attachment;                      // 附件
    QString secrecy;                         // 密级
    QString publisher;                       // 出版社名
    bool loggedOut = false;                  // 是否注销
    QByteArray cover;                        // 封面图片: the picture file's bytes

    // Column of 书籍资料 → value, for the insert and for showing the form.
    QVariantHash toRow() const;
    static BookForm fromRow(const QVariantHash& row);
};

// The periodical form, by the columns of 期刊资料.
struct PeriodicalForm {
    QString number;                          // 期刊编号
    QString issn;                            // 标准ISSN
    QString title;                           // 期刊名称
    QString editor;                          // 主编信息
    lendora::Money price;                    // 价格
    QString pages;                           // 期刊页数
    QString total = QStringLiteral("1");     // 馆藏总量
    QString remaining = QStringLiteral("1"); // 馆内剩余
    QString format;                          // 期刊开本
    QString issueNumber;                     // 刊期号 and 期刊刊次
    QString issueTotal;                      // 总期号 and 总刊次数
    QString language;                        // 所属语种
    QString status = QStringLiteral("在馆"); // 在馆状态
    QString className;                       // 分类名称
    QString classNumber;                     // 中图分类
    QString sequence;                        // 种次号
    QString callNumber;                      // 索取号
    QString shelf;                           // 存放位置
    QString site;                            // 馆藏地
    QString publisher;                       // 出版社名
    QString contents;                        // 内容附注
    QString memo;                            // 备注信息
    QString frequency;                       // 期刊刊期
    QString unifiedNumber;                   // 统一刊号
    QDateTime arrival;                       // 入库时间
    QString subject;                         // 主题词
    QString place;                           // 出版地点
    QString address;                         // 地址
    QString postalCode;                      // 邮发代号
    QString attachment;                      // 附件
    bool loggedOut = false;                  // 是否注销

    QVariantHash toRow() const;
    static PeriodicalForm fromRow(const QVariantHash& row);
};

// What a catalogue record gives the forms: each value is the first value of that subfield in the
// first field with the tag, trimmed; the periodical's 610 and 327 join all their values.
BookForm bookFromMarc(const marc::TMarc& marc);
PeriodicalForm periodicalFromMarc(const marc::TMarc& marc);

// How many rows one book save writes.
enum class CopyOption {
    Single,     // 书籍为单本
    Copies,     // 书籍为复本，数量为: n rows, 分卷册号 as typed
    Volumes,    // 书籍为卷或集,数量: n rows, 分卷册号 第i + word
    TwoParts,   // 书籍为上、下册
    ThreeParts, // 书籍为上中下册
};

// 种次号递增: every item its own book-sequence number; 种次号不变: copies of a title share it.
using SequenceMode = lendora::db::SequenceMode;

struct CopyPlan {
    CopyOption option = CopyOption::Single;
    QString count = QStringLiteral("2"); // EditFBSL or EditFBSL2, as typed
    QString word = QStringLiteral("卷"); // EditJJ
    SequenceMode mode = SequenceMode::Increment;

    // The sequence mode each copy option selects.
    static SequenceMode modeFor(CopyOption option) {
        return option == CopyOption::Single ? SequenceMode::Increment : SequenceMode::Keep;
    }
};

// The form field a refused save puts the focus on.
enum class FormField { None, Number, Title, CallNumber, Total, Remaining, Count };

// The end of a save: a refusal or failure carries the message and its title; a success the
// accession numbers written and the number to propose next.
struct SaveOutcome {
    bool ok = false;
    QString message;
    QString title;
    FormField focus = FormField::None;
    QStringList saved;
    QString nextNumber;
};

// The record flow of the auto-entry window without its widgets: lookups in the database, numbering,
// saves. Every save is one transaction on the data module's connection.
class AutoEntryService {
public:
    AutoEntryService(TBasicDm& dm, const lendora::Clock& clock);

    TBasicDm& dm() { return m_dm; }

    // The first stored book with this ISBN as a column → value row, ISBNs compared by their digits
    // (full-width or dashed input normalised, an ISBN-10 equal to its 13-digit form); nothing when
    // there is none or the lookup fails.
    std::optional<QVariantHash> findBookByIsbn(const QString& isbn);

    // A new accession number from the counter as the database holds it now.
    QString generateNumber(NumberKind kind);

    // The book-sequence proposal for a class (trimmed): 递增 counts the rows of the class, 不变 the
    // other titles in it (ISBNs compared by their digits); then plus 1.
    QString bookSequence(const QString& classNumber, const QString& isbn, SequenceMode mode);
    // One more than the largest 种次号 of the class read as a number (non-numbers count as 0); "1" for a
    // class without rows.
    QString periodicalSequence(const QString& classNumber);
    // Class number + "/" + book-sequence number.
    static QString callNumber(const QString& classNumber, const QString& sequence);

    // The rows one save writes: accession number, 分卷册号, 种次号 and 索取号 of each. Fails (empty,
    // with the message) when a multi-row save's first number is not written in the configured format.
    struct PlannedRow {
        QString number;
        QString volume;
        QString sequence;
        QString callNumber;
    };

    SaveOutcome saveBook(const BookForm& form, const CopyPlan& plan);
    SaveOutcome savePeriodical(const PeriodicalForm& form);

    // Today's entries, newest number first: the statement and its bound values.
    struct Statement {
        QString sql;
        QVariantList params;
    };
    Statement todaysBooks() const;
    Statement todaysPeriodicals() const;

    // The lists of the forms, from their dictionaries.
    QStringList dictionary(const QString& table);

private:
    // The table, columns and refusal words of one kind of record (defined with the saves).
    struct SaveTarget;

    // The one save both forms go through: checks the form's row, plans its copies, reserves their
    // numbers and writes them in one transaction.
    SaveOutcome save(const SaveTarget& target, const QVariantHash& form, const CopyPlan& plan);

    TBasicDm& m_dm;
    const lendora::Clock& m_clock;
};

} // namespace catalix::desk
