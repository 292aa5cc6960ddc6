#pragma once

#include <QByteArray>

namespace bench {

// Pages made up to look like the web catalogue's (UTF-8): the same templates, markup habits and mix of
// Chinese text, links, scripts and comments, with invented records.

// A hit list of `hits` records (the catalogue shows ten a page, about 80 KB).
QByteArray hitListPage(int hits);
// The MARC display of one record (format 001), about `fields` rows.
QByteArray marcDisplayPage(int fields);

} // namespace bench
