#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Pages made after the web catalogue's own (an Aleph OPAC): absolute links with the port, unquoted
// href values, raw "&" in links, "&nbsp;" in every gap, label cells never closed, field values
// inside template comments, and the MARC view with the indicators appended to the tag cell.
namespace lendora::fakes::pages {

// The start page: the session shows in the refresh header, a script and a form.
QString startPage(const QString& origin, const QString& sessionId);

// A search that matched nothing: the feedback bar says so.
QString noHitPage(const QString& origin, const QString& sessionId);

// A list of `total` hits of set `setNumber`; the first ten are on the page. A commented-out hit of
// another set and another host comes before the real ones.
QString hitListPage(const QString& origin, const QString& sessionId, const QString& setNumber, int total,
                    int maxShown = 1000);

// A full record (the answer to an ISBN search with one hit); a commented-out set number comes first.
QString singleRecordPage(const QString& origin, const QString& sessionId, const QString& setNumber);

// One row of the MARC view: the tag cell (tag and indicators) and the content cell, written as they
// read, with blanks; the page writes every blank as "&nbsp;".
struct DisplayRow {
    QString tagCell;
    QString content;
};
// The MARC view (format 001), the body fragment of table rows the catalogue sends for it.
QString marcDisplayPage(const QList<DisplayRow>& rows);

// The rows of a catalogue record of 16 fields and about 600 bytes: FMT, LDR, the fields, 096, then the
// catalogue's CAT, OWN and SYS rows.
QList<DisplayRow> sampleRecordRows();

// The cover service's document: `links` are written as elements inside the entry, in order, e.g.
// "<link href=\"http://img3.douban.com/spic/s1.jpg\" rel=\"image\"/>".
QByteArray coverDocument(const QStringList& links);

// A 1x1 GIF picture.
QByteArray tinyGif();

} // namespace lendora::fakes::pages
