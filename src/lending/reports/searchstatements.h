#pragma once

#include "db/dialect.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace lendora::reports {

// One SELECT with its bound values, in placeholder order. Typed criteria are always bound: a quote
// is searched for like any other character, and so is a backslash, on both engines, while "%" and "_"
// keep their LIKE meaning.
struct SearchStatement {
    QString sql;
    QVariantList params;

    bool isEmpty() const { return sql.isEmpty(); }
    // " AND (column LIKE ? ESCAPE ...)" with Dialect::containsPattern(text) bound as one value.
    void addLike(const db::Dialect& dialect, const QString& column, const QString& text);
    // " AND (column = ?)".
    void addEquals(const QString& column, const QString& value);
    // A whole-day range on a date-and-time column: from the first day at 00:00 up to, not including,
    // the day after the last day, so everything done on the last day is inside. An invalid day, or
    // 9999-12-31 as the last day, leaves that end open.
    void addDayRange(const QString& column, const QDate& from, const QDate& to);
    // A range on a free-text date column, compared as "yyyy-MM-dd" text; an invalid day leaves that
    // end open.
    void addTextDateRange(const QString& column, const QDate& from, const QDate& to);
};

// A ticked date box and its two pickers.
struct DateSpan {
    bool on = false;
    QDate from;
    QDate to;
};

enum class ShelfState { All, Lent, OnShelf, Withdrawn }; // 全部, 已借出, 未借出, 已注销
enum class DocumentKind { All, Books, Periodicals };     // 全部, 书籍, 期刊

// "查找书籍资料" (fFindTS).
struct BookCriteria {
    QString number;      // 书籍编号
    QString title;       // 书籍名称
    QString isbn;        // 标准ISBN
    QString publisher;   // 出版社名
    QString author;      // 作者信息
    QString binding;     // 印刷版面
    QString className;   // 分类名称 ("图书分类")
    QString classNumber; // 中图分类 ("分类号：")
    ShelfState state = ShelfState::All;
    DateSpan published;   // 出版日期
    DateSpan accessioned; // 入库时间
    QString sortColumn;   // one of bookSortColumns(), or empty
    bool descending = false;
};

// "查找期刊资料" (fFindQK).
struct PeriodicalCriteria {
    QString number;      // 期刊编号
    QString title;       // 期刊名称
    QString issn;        // 标准ISSN
    QString publisher;   // 出版社名
    QString editor;      // 主编信息
    QString issue;       // 刊期号
    QString volume;      // 总期号
    QString classNumber; // 中图分类 ("图书分类")
    ShelfState state = ShelfState::All;
    DateSpan published;
    DateSpan accessioned;
    QString sortColumn;
    bool descending = false;
};

// "查找读者资料" (fFindDZ). The list criteria match exactly; empty ones are left out.
struct ReaderCriteria {
    QString number;     // 读者编号
    QString name;       // 读者姓名
    QString note;       // 备注
    QString department; // 部门
    QString readerType; // 读者类型
    QString sex;        // 读者性别
    QString status;     // 读者状态
    QString sortColumn;
    bool descending = false;
};

// "借阅记录查询" (fFindJL).
struct LoanCriteria {
    QString itemNumber; // 书籍/期刊编号
    QString title;      // 书籍/期刊名称
    QString readerNumber;
    QString readerName;
    DocumentKind kind = DocumentKind::All;
    bool returned = false;    // 已归还
    bool notReturned = false; // 未归还
    DateSpan lent;            // 借阅日期
    DateSpan returnedOn;      // 归还日期; only while 已归还 is ticked
};

// "账务记录查询" (fFindFY).
struct LedgerCriteria {
    QString readerNumber;
    QString readerName;
    QString item;  // 项目 ("费用名称:")
    DateSpan date; // 日期
};

// The sort lists ("排序按："); a sort column outside its list is ignored.
const QStringList& bookSortColumns();
const QStringList& periodicalSortColumns();
const QStringList& readerSortColumns();

SearchStatement bookSearch(const db::Dialect& dialect, const BookCriteria& criteria);
SearchStatement periodicalSearch(const db::Dialect& dialect, const PeriodicalCriteria& criteria);
SearchStatement readerSearch(const db::Dialect& dialect, const ReaderCriteria& criteria);
SearchStatement loanSearch(const db::Dialect& dialect, const LoanCriteria& criteria);
// Open loans whose due day is before `today` (a loan due today is not overdue).
SearchStatement overdueSearch(DocumentKind kind, const QDate& today);
SearchStatement ledgerSearch(const db::Dialect& dialect, const LedgerCriteria& criteria);
// The reader search's lower list: the reader's open book and periodical loans.
SearchStatement currentLoans(const QString& readerNumber);

} // namespace lendora::reports
