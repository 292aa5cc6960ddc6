#pragma once

#include "core/money.h"
#include "lending/opac/catalogue.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>

// The HTML pieces the pages of the web catalogue are made of. Every text from the database or the
// reader goes through esc() or enc() here.
namespace lendora::opac::html {

// Text into HTML, in element content and in quoted attribute values alike.
QString esc(const QString& text);
// A path segment or query value, percent-encoded.
QString enc(const QString& text);
QString dateText(const QDate& date);
QString moneyText(Money amount);
QString availability(const BookSummary& b);
QString where(const BookSummary& b);
QString coverImg(const BookSummary& b, const QString& cls);
QString bookItem(const BookSummary& b);
QString bookList(const QList<BookSummary>& books);
QString searchForm(const QHash<QString, QString>& values, bool open);
// The page text for a request the site does not understand.
QString badRequest();

} // namespace lendora::opac::html
