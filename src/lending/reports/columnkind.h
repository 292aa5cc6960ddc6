#pragma once

#include <QString>

class QSqlField;

namespace lendora::reports {

// What a result column holds, as far as lists, sums and exports care.
enum class ColumnKind {
    Text,
    WideText, // text of a declared width (the schema's text columns)
    Integer,
    Number,
    Money,
    Date,
    YesNo,
    Memo,
    Blob,
};

struct ResultColumn {
    QString name; // as the schema writes it
    ColumnKind kind = ColumnKind::Text;
    int definedSize = 0; // characters for text, bytes for numbers; 0 when not known
};

// A column of a result: the schema's type when a library column has that name, else what the
// driver reports for the field.
ResultColumn describeColumn(const QSqlField& field);

// Integer, number and money columns: the ones subtotals and "合计" add up.
bool isNumericKind(ColumnKind kind);

// Kind names for the header role of list models ("integer", "money", ...) and back.
QString kindName(ColumnKind kind);
ColumnKind kindFromName(const QString& name);

} // namespace lendora::reports
