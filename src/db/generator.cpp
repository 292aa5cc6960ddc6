/*
 * Fills the library's book, reader and loan tables with pseudo-random rows from one seeded
 * Mersenne Twister. The rows are for benchmarks and load tests. generateLibrary first drops the
 * indexes of the three big tables. It then loads books, readers and loans, each in its own
 * transaction, through a BatchInserter that packs many rows into one multi-row INSERT. Afterwards
 * it rebuilds the indexes and moves the desk's numbering counters past the generated rows. Open
 * loans sit on an even stride of book numbers, and the books on those numbers are written as lent
 * with no copy left, so copy counts and open loans agree.
 */
#include "db/generator.h"

#include "db/schema.h"

#include <QSqlError>

#include <algorithm>
#include <random>

namespace lendora::db {

namespace {

// Wraps the literals that hold the Chinese table and column names, which sit in the source as
// UTF-8 bytes.
QString u8(const char* s) {
    return QString::fromUtf8(s);
}

// Multi-row INSERT with one prepared statement reused for every full batch.
class BatchInserter {
public:
    // rowsPerBatch sets how many rows make a full batch; generateLibrary passes 400, so a full
    // books batch binds 400 × 19 values.
    BatchInserter(Database& db, QString table, QStringList columns, int rowsPerBatch)
        : m_db(db)
        , m_table(std::move(table))
        , m_columns(std::move(columns))
        , m_rowsPerBatch(rowsPerBatch) {}

    // Each value goes through the dialect's toDb conversion before it is queued, and values are
    // later bound in queue order, so a row must list its values in the same order as the
    // constructor's columns. Reaching rowsPerBatch rows executes the batch at once.
    DbStatus add(const QVariantList& row) {
        for (const QVariant& v : row) {
            m_pending << m_db.dialect().toDb(v);
        }
        if (++m_rows == m_rowsPerBatch) {
            return flush();
        }
        return {};
    }

    // Sends the queued rows. A full batch reuses m_full, which is prepared on first use; a shorter
    // last batch gets a statement prepared for its own row count. With 1000 rows and batch 400,
    // the cached 400-row statement runs twice, then a fresh 200-row statement runs once.
    DbStatus flush() {
        if (m_rows == 0) {
            return {};
        }
        QSqlQuery* q = &m_full;
        if (m_rows != m_rowsPerBatch || !m_fullPrepared) {
            QSqlQuery fresh(m_db.connection());
            if (!fresh.prepare(statement(m_rows))) {
                return {DbError::fromSql(fresh.lastError())};
            }
            if (m_rows == m_rowsPerBatch) {
                m_full = std::move(fresh);
                m_fullPrepared = true;
            } else {
                m_partial = std::move(fresh);
                q = &m_partial;
            }
        }
        // Binding is by position: value i of the flattened queue fills the i-th placeholder, row
        // after row.
        for (qsizetype i = 0; i < m_pending.size(); ++i) {
            q->bindValue(static_cast<int>(i), m_pending.at(i));
        }
        const bool ok = q->exec();
        // The queue and row count are reset whether exec succeeded or not, so the next add starts
        // a new batch.
        m_pending.clear();
        m_rows = 0;
        return ok ? DbStatus{} : DbStatus{DbError::fromSql(q->lastError())};
    }

private:
    // Builds one placeholder group per row; columns a,b with rows 2 yield INSERT INTO t (a,b)
    // VALUES (?,?),(?,?).
    QString statement(int rows) const {
        const QString one = QLatin1Char('(') +
                            QStringList(m_columns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
        return QStringLiteral("INSERT INTO %1 (%2) VALUES %3")
            .arg(m_table, m_columns.join(QLatin1Char(',')), QStringList(rows, one).join(QLatin1Char(',')));
    }

    Database& m_db;
    QString m_table;
    QStringList m_columns;
    int m_rowsPerBatch;
    QVariantList m_pending;
    int m_rows = 0;
    // Prepared once for exactly m_rowsPerBatch rows and reused; m_fullPrepared records whether
    // that has happened.
    QSqlQuery m_full;
    // Holds the short final batch's statement so it stays alive through exec and lastError.
    QSqlQuery m_partial;
    bool m_fullPrepared = false;
};

// Counts decimal digits, with anything below 1 counted as 1: 0 gives 1 and 1000 gives 4.
int digits(qint64 n) {
    return static_cast<int>(QString::number(std::max<qint64>(n, 1)).size());
}

// The pick counts in generateLibrary (22, 8, 10, 12) equal these array lengths and must change
// with them.
const char* const kClasses[] = {"A", "B", "C", "D", "E", "F", "G",  "H", "I", "J", "K",
                                "N", "O", "P", "Q", "R", "S", "TP", "U", "V", "X", "Z"};
const char* const kPublishers[] = {"人民文学出版社", "商务印书馆",     "中华书局",       "高等教育出版社",
                                   "清华大学出版社", "人民邮电出版社", "机械工业出版社", "上海译文出版社"};
const char* const kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const char* const kGiven[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋", "勇", "艳"};

} // namespace

DbResult<GeneratorResult> generateLibrary(Database& db, const GeneratorOptions& options,
                                          const std::function<void(qint64, qint64)>& progress) {
    // Every random choice comes from this one generator in call order, so adding, removing or
    // reordering a pick call shifts every later value.
    std::mt19937 rng(options.seed);
    // Returns 0 to n-1; n must be positive because the result is taken modulo n.
    const auto pick = [&rng](int n) {
        return static_cast<int>(rng() % static_cast<unsigned>(n));
    };
    GeneratorResult result;
    // Book numbers are zero-padded to at least 8 digits and reader numbers to at least 5, wider
    // only for larger counts: book 42 becomes 00000042.
    const int bookWidth = std::max(8, digits(options.books));
    const int readerWidth = std::max(5, digits(options.readers));
    // The book share is truncated and capped by the loan count: 1000 books at 0.02 give 20 open
    // loans, and 5000 loans leave that untouched.
    const qint64 openLoans =
        options.books > 0 && options.readers > 0
            ? std::min<qint64>(options.loans, static_cast<qint64>(options.books * options.openLoanShare))
            : 0;
    // Open loans are spaced this many book numbers apart: 1000 books and 20 open loans give 50, so
    // books 50, 100, …, 1000 are lent.
    const qint64 openStride = openLoans > 0 ? std::max<qint64>(1, options.books / openLoans) : 0;
    const qint64 total = options.books + options.readers + options.loans;
    qint64 done = 0;
    const auto bookNumber = [&](qint64 i) {
        return QStringLiteral("%1").arg(i, bookWidth, 10, QLatin1Char('0'));
    };
    const auto readerNumber = [&](qint64 i) {
        return QStringLiteral("%1").arg(i, readerWidth, 10, QLatin1Char('0'));
    };
    // True for exactly the books the open-loan loop uses, k × openStride for k from 1 to
    // openLoans. The book rows and the loan rows must share this rule, or copy counts would
    // disagree.
    const auto isOpen = [&](qint64 book) {
        return openStride > 0 && book % openStride == 0 && book / openStride <= openLoans;
    };
    const int batch = 400;

    // A bulk load: a big page cache, and the indexes of the big tables built once at the end
    // instead of row by row (random keys would rewrite index pages all the time).
    if (db.engine() == Engine::Sqlite) {
        // A negative cache_size is counted in kibibytes in SQLite, so this asks for 256 MiB.
        db.exec(QStringLiteral("PRAGMA cache_size = -262144"));
    }
    QStringList rebuild;
    // Each index is dropped before its table's rows go in, and its create statement is kept for
    // after all the loads.
    for (const char* name : {"书籍资料", "读者资料", "书籍借阅记录"}) {
        const Table& table = *findTable(u8(name));
        for (const Index& index : table.indexes) {
            if (DbResult<int> r = db.exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(index.name)); !r) {
                return r.error();
            }
        }
        rebuild << db.dialect().createIndexSql(table);
    }

    {
        // Each table commits on its own, so a failure in a later table leaves the rows of earlier
        // tables in place.
        Transaction tx(db);
        BatchInserter books(db, u8("书籍资料"),
                            {u8("书籍编号"), u8("书籍名称"), u8("标准ISBN"), u8("作者信息"), u8("价格"), u8("书籍价格"),
                             u8("中图分类"), u8("分类名称"), u8("出版社名"), u8("馆藏总量"), u8("馆内剩余"),
                             u8("入库时间"), u8("在馆状态"), u8("是否注销"), u8("索取号"), u8("种次号"), u8("选中"),
                             u8("馆藏地"), u8("文献类别")},
                            batch);
        for (qint64 i = 1; i <= options.books; ++i) {
            // A class code is a class letter followed by 100 to 999. seq cycles 1 to 997 with the
            // book number, so book 997 gives 1 and book 998 gives 2.
            const QString cls = QString::fromUtf8(kClasses[pick(22)]) + QString::number(pick(900) + 100);
            const QString seq = QString::number(i % 997 + 1);
            // Prices span 50000 to 949900 Money units, in steps of 100.
            const Money price = Money::fromUnits((pick(9000) + 500) * 100);
            // A lent book is written with no copy left and the lent status, matching the open loan
            // made for it below.
            const bool lent = isOpen(i);
            if (DbStatus s = books.add(
                    {bookNumber(i), u8("图书%1").arg(i),
                     QStringLiteral("97871%1").arg(i % 100000000, 8, 10, QLatin1Char('0')),
                     QString(QString::fromUtf8(kSurnames[pick(10)]) + QString::fromUtf8(kGiven[pick(12)]) + u8(" 著")),
                     QVariant::fromValue(price), QString(QStringLiteral("CNY") + price.toString()), cls,
                     QString(u8("分类") + cls), QString::fromUtf8(kPublishers[pick(8)]), 1, lent ? 0 : 1,
                     QDateTime(options.today.addDays(-pick(2000)), QTime(10, 0)), lent ? u8("借出") : u8("在馆"), false,
                     QString(cls + QLatin1Char('/') + seq), seq, 0, u8("本馆"), u8("图书")});
                !s) {
                return s.error;
            }
            // Progress is reported every 50000 books, not after each batch.
            if (i % 50000 == 0 && progress) {
                progress(done + i, total);
            }
        }
        if (DbStatus s = books.flush(); !s) {
            return s.error;
        }
        if (DbStatus s = tx.commit(); !s) {
            return s.error;
        }
        result.books = options.books;
        done += options.books;
    }
    {
        Transaction tx(db);
        BatchInserter readers(db, u8("读者资料"),
                              {u8("读者编号"), u8("读者姓名"), u8("读者性别"), u8("读者类型"), u8("部门"),
                               u8("办证日期"), u8("有效日期"), u8("读者状态"), u8("充值余额"), u8("选中"),
                               u8("馆藏地")},
                              batch);
        const QString types[] = {u8("学生"), u8("教师"), u8("普通读者")};
        for (qint64 i = 1; i <= options.readers; ++i) {
            // Cards are issued 0 to 1499 days back and expire five years after issue.
            const QDate issued = options.today.addDays(-pick(1500));
            if (DbStatus s = readers.add(
                    {readerNumber(i),
                     QString(QString::fromUtf8(kSurnames[pick(10)]) + QString::fromUtf8(kGiven[pick(12)])),
                     pick(2) ? u8("男") : u8("女"), types[pick(3)], u8("本单位"), issued, issued.addYears(5),
                     u8("正常"), QVariant::fromValue(Money::fromYuan(pick(100))), 0, u8("本馆")});
                !s) {
                return s.error;
            }
        }
        if (DbStatus s = readers.flush(); !s) {
            return s.error;
        }
        if (DbStatus s = tx.commit(); !s) {
            return s.error;
        }
        result.readers = options.readers;
        done += options.readers;
        if (progress) {
            progress(done, total);
        }
    }
    // Loans need at least one book and one reader, since pick takes its result modulo these
    // counts.
    if (options.books > 0 && options.readers > 0) {
        const QStringList columns{u8("读者编号"), u8("书籍编号"), u8("借阅日期"),  u8("应还日期"), u8("借出操作员"),
                                  u8("已经续借"), u8("是否归还"), u8("归还日期"),  u8("借出天数"), u8("租金金额"),
                                  u8("超期天数"), u8("罚款金额"), u8("归还操作员")};
        Transaction tx(db);
        BatchInserter loans(db, u8("书籍借阅记录"), columns, batch);
        const QString operatorName = u8("系统管理员");
        // Open loans start 0 to 59 days ago, are due 30 days later, carry the unreturned status
        // and leave every return field null.
        for (qint64 k = 1; k <= openLoans; ++k) {
            const QDate lent = options.today.addDays(-pick(60));
            // pick takes an int, so the reader count is clamped to INT_MAX; the +1 turns 0-based
            // picks into 1-based numbers.
            if (DbStatus s =
                    loans.add({readerNumber(pick(static_cast<int>(std::min<qint64>(options.readers, INT_MAX))) + 1),
                               bookNumber(k * openStride), lent, lent.addDays(30), operatorName, 0, u8("未归还"),
                               QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()});
                !s) {
                return s.error;
            }
        }
        // Closed loans fill the rest of options.loans, so open plus closed equals the requested
        // count.
        for (qint64 k = openLoans + 1; k <= options.loans; ++k) {
            // Closed loans start 61 to 1060 days back, before any open loan, and are kept 1 to 60
            // days.
            const QDate lent = options.today.addDays(-61 - pick(1000));
            const QDate due = lent.addDays(30);
            const int kept = pick(60) + 1;
            const QDate back = lent.addDays(kept);
            // Overdue days are the days past due and never negative. Kept 45 days gives 15 overdue
            // days and a fine of 15000 units; kept 20 gives 0.
            const qint64 overdue = std::max<qint64>(0, due.daysTo(back));
            // A closed loan may name any book, since it was returned and holds no copy.
            if (DbStatus s =
                    loans.add({readerNumber(pick(static_cast<int>(std::min<qint64>(options.readers, INT_MAX))) + 1),
                               bookNumber(pick(static_cast<int>(std::min<qint64>(options.books, INT_MAX))) + 1), lent,
                               due, operatorName, 0, u8("已归还"), back, kept, QVariant::fromValue(Money()), overdue,
                               QVariant::fromValue(Money::fromUnits(overdue * 1000)), operatorName});
                !s) {
                return s.error;
            }
            if (k % 100000 == 0 && progress) {
                progress(done + k, total);
            }
        }
        if (DbStatus s = loans.flush(); !s) {
            return s.error;
        }
        if (DbStatus s = tx.commit(); !s) {
            return s.error;
        }
        result.loans = options.loans;
        result.openLoans = openLoans;
    }
    // The dropped indexes are rebuilt only once all three tables are loaded.
    for (const QString& sql : std::as_const(rebuild)) {
        if (DbResult<int> r = db.exec(sql); !r) {
            return r.error();
        }
    }
    // The desks go on numbering after the generated rows.
    const DbResult<int> counters =
        db.exec(u8("UPDATE system SET 当前书籍编号 = ?, 书籍编号宽度 = ?, 当前读者编号 = ?, 读者编号宽度 = ?"),
                {options.books + 1, bookWidth, options.readers + 1, readerWidth});
    // With 1000 books and 200 readers, the desk's next numbers become 1001 and 201, at widths 8
    // and 5.
    if (!counters) {
        return counters.error();
    }
    if (progress) {
        // A final total-of-total report follows even when no loans were made.
        progress(total, total);
    }
    return result;
}

} // namespace lendora::db
