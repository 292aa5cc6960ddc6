#pragma once

#include "lending/maintenance/workbook.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QXmlStreamReader>

#include <memory>

namespace lendora::maintenance::detail {

// Spreadsheet programs write a character XML cannot carry (a carriage return, an escape) as
// "_xHHHH_", and a text that itself holds such a pattern with its underscore as "_x005F_".
QString decodeCharacterEscapes(const QString& text);

// Text of an <si> or <is> element: its <t> runs, without the phonetic guide (<rPh>).
QString readRichText(QXmlStreamReader& xml, QStringView endName);

// What a worksheet part needs from the rest of its workbook.
struct XlsxContext {
    QStringList strings;
    QList<quint8> styleKinds; // the numberformat::Kind of each cell style
    bool date1904 = false;
};

// The rows of a worksheet part (its whole XML) of an .xlsx workbook whose shared strings and styles
// are in `context`, which must outlive the cursor; `cells` as Workbook::openCells() reads. Null with
// *error set when the part cannot be read.
std::unique_ptr<SheetCursor> openXlsxSheet(QByteArray xml, const XlsxContext* context, bool cells, QString* error);

} // namespace lendora::maintenance::detail
