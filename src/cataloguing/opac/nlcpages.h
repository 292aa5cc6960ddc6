#pragma once

#include <QString>
#include <QStringList>

// How the client reads the web catalogue's pages. Pure text work, no network: the threads of
// nlcclient.h feed the pages in.
namespace catalix::opac {

// The session identifier on the catalogue's start page: what follows the first occurrence of the
// page's own absolute address (`startPageAddress`, e.g. "http://opac.nlc.cn:80/F/"), up to the first
// character that cannot be part of a path segment ("?", a quote, "<", a blank, "/"...). Empty when the
// address does not occur.
QString FindNlcSession(const QString& page, const QString& startPageAddress);

// The search request "/F/<session>?func=find-b&find_code=..&request=..&local_base=.." with the request
// trimmed and upper-cased. Every value is percent-encoded, so no text typed by the operator can change
// the path or add a parameter.
QString SearchTarget(const QString& session, const QString& findCode, const QString& request, const QString& base);

// The record pages an answer to the search leads to, each as "path?query" to be asked of the
// configured catalogue:
// - the page says "数据库里没有这条请求记录": none;
// - a hit list: one per hit stated before "最大显示记录" (at most as many as the catalogue says it
//   shows), numbered 000001 upwards, in the MARC display format; a list of one hit gives none;
// - a single record: the MARC display of its set number, entry 000001.
// Text inside HTML comments is not read.
QStringList RecordTargets(const QString& page, const QString& session);

// What an "&nbsp;" of a display page becomes in its display lines: a noncharacter, which no text of
// the catalogue holds (the page's own are dropped), so that a "~" of the record stays a "~". It keeps
// its place where a cell is trimmed, which is what places the indicators; it reads as a blank.
inline constexpr QChar NbspMarker{0xFDD0};

// The display lines of a MARC display page: every "&nbsp;" made NbspMarker, then one line per table
// row, the first cell's text followed by the second's.
QStringList DisplayLines(const QString& page);

// The record built from display lines, written as ISO 2709 text with lengths counted in GBK bytes;
// empty when the lines hold no usable record (too few lines, no "LDR" line, a record under 400 bytes
// or with fewer than 13 fields).
QString DisplayToMarc(const QStringList& lines);

} // namespace catalix::opac
