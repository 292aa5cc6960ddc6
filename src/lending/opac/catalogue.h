#pragma once

#include "core/clock.h"
#include "db/database.h"
#include "lending/opac/searchindex.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

namespace lendora::opac {

// What a reader typed into the search form. Every field is matched as a bound pattern; an empty
// field is left out. `any` is split at blanks and each word must match one of title, author, ISBN,
// class number, call number or subject.
struct SearchQuery {
    QString any;
    QString title;
    QString author;
    QString isbn; // any form: hyphens, blanks, full-width digits, ISBN-10 or ISBN-13
    QString classNumber;
    QString callNumber;
    QString subject;
    int page = 1; // 1-based

    bool isEmpty() const;
};

// One book row as the result list and the lists of the home page show it.
struct BookSummary {
    QString number;
    QString title;
    QString author;
    QString publisher;
    QString published;
    QString callNumber;
    QString site;  // 馆藏地
    QString shelf; // 存放位置
    int onShelf = 0;
    int total = 0;
    QString state; // 在馆状态
    bool hasCover = false;
    int loanCount = 0; // the most-borrowed list only
};

struct SearchPage {
    QList<BookSummary> rows;
    qint64 total = 0;
    int page = 1;
    int pageCount = 0;
};

// Every public field of one book and its availability.
struct BookDetail {
    BookSummary summary;
    QList<std::pair<QString, QString>> fields; // caption, value; only fields with a value
    QString summaryText;                       // 内容简介
    QDate earliestDue;                         // the first open loan's due day when none is on the shelf
    QList<BookSummary> otherCopies;            // same title and ISBN under other numbers
};

struct ClassNode {
    qint64 id = 0;
    QString number;
    QString name;
    int children = 0;
    qint64 parent = 0;
};

struct CachedPage {
    SearchPage page;
    QDateTime at;
    quint64 generation = 0; // of the search index the page was found in
};

// What the catalogues of several worker threads share: the search index, the result pages kept
// and the most-borrowed list. Every member is guarded by its own lock.
struct CatalogueState {
    SearchIndex index;
    QMutex searchesMutex;
    QHash<QString, CachedPage> searches;
    // Held while the list is counted, so that one thread counts and the others wait for its list.
    QMutex popularMutex;
    QList<BookSummary> popular;
    QDateTime popularAt;
    int popularLimit = 0;
};

// The readers' view of the catalogue: read-only, withdrawn items never appear. Results are paged;
// no statement reads more rows than one page.
class Catalogue {
public:
    static constexpr int kPageSize = 20;
    static constexpr int kMaxFieldLength = 100;

    // `state` is shared with the catalogues of the other worker threads; a catalogue of its own when
    // none is given.
    Catalogue(db::Database& db, const Clock& clock, std::shared_ptr<CatalogueState> state = {});
    Q_DISABLE_COPY_MOVE(Catalogue)

    // A page of results, found in the search index (no scan of the books table) and read from the
    // books table by key. The same search asked again within kSearchCacheSeconds is answered from
    // the pages kept (the copies on the shelf shown may be that many seconds old; a book's own page
    // is always read afresh), unless a desk has since added, withdrawn or changed a book.
    db::DbResult<SearchPage> search(const SearchQuery& query);
    static constexpr int kSearchCacheSeconds = 30;
    static constexpr int kSearchCacheEntries = 512;
    // std::nullopt when there is no such book or it is withdrawn.
    db::DbResult<std::optional<BookDetail>> book(const QString& number);
    // The cover bytes of a book that is not withdrawn; empty when it has none.
    db::DbResult<QByteArray> cover(const QString& number);
    // Books catalogued this month, newest first.
    db::DbResult<QList<BookSummary>> newArrivals(int limit = 20);
    // The books lent most often, all loans counted, most first. Counting runs over every loan, so
    // the list is kept for ten minutes.
    db::DbResult<QList<BookSummary>> mostBorrowed(int limit = 10);
    // The classes under `parent` (0: the top level) and the class itself when it exists.
    db::DbResult<QList<ClassNode>> classes(qint64 parent);
    db::DbResult<std::optional<ClassNode>> classNode(qint64 id);

    // A typed value as the services take it: control characters dropped, blanks trimmed, at most
    // kMaxFieldLength characters.
    static QString cleanField(const QString& text);

private:
    db::DbResult<SearchPage> searchNow(const SearchQuery& query);
    QString notWithdrawn(const QString& alias = {}) const;

    db::Database& m_db;
    const Clock& m_clock;
    std::shared_ptr<CatalogueState> m_state;
};

} // namespace lendora::opac
