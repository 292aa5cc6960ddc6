#include "lending/reports/columnkind.h"

#include "db/schema.h"

#include <QSqlField>

namespace lendora::reports {

namespace {

const db::Column* schemaColumn(const QString& name) {
    for (const db::Table& t : db::libraryTables()) {
        if (const db::Column* c = t.column(name)) {
            return c;
        }
    }
    return nullptr;
}

ColumnKind kindOfSchema(db::ColumnType type) {
    switch (type) {
    case db::ColumnType::Text:
        return ColumnKind::WideText;
    case db::ColumnType::Memo:
        return ColumnKind::Memo;
    case db::ColumnType::Integer:
    case db::ColumnType::Counter:
        return ColumnKind::Integer;
    case db::ColumnType::Number:
        return ColumnKind::Number;
    case db::ColumnType::Money:
        return ColumnKind::Money;
    case db::ColumnType::Date:
        return ColumnKind::Date;
    case db::ColumnType::YesNo:
        return ColumnKind::YesNo;
    case db::ColumnType::Blob:
        return ColumnKind::Blob;
    case db::ColumnType::Any:
        break;
    }
    return ColumnKind::Text;
}

int sizeOfSchema(const db::Column& c) {
    switch (c.type) {
    case db::ColumnType::Text:
        return c.width;
    case db::ColumnType::Integer:
    case db::ColumnType::Counter:
        return 4;
    case db::ColumnType::Number:
    case db::ColumnType::Money:
    case db::ColumnType::Date:
        return 8;
    case db::ColumnType::YesNo:
        return 2;
    default:
        return 0;
    }
}

} // namespace

ResultColumn describeColumn(const QSqlField& field) {
    ResultColumn out;
    out.name = db::canonicalColumnName(field.name());
    if (const db::Column* c = schemaColumn(out.name)) {
        out.kind = kindOfSchema(c->type);
        out.definedSize = sizeOfSchema(*c);
        return out;
    }
    switch (field.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        out.kind = ColumnKind::Integer;
        out.definedSize = 4;
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        out.kind = ColumnKind::Number;
        out.definedSize = 8;
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        out.kind = ColumnKind::Date;
        out.definedSize = 8;
        break;
    case QMetaType::Bool:
        out.kind = ColumnKind::YesNo;
        out.definedSize = 2;
        break;
    case QMetaType::QByteArray:
        out.kind = ColumnKind::Blob;
        break;
    default:
        out.kind = ColumnKind::Text;
        out.definedSize = field.length() > 0 ? field.length() : 0;
        break;
    }
    return out;
}

bool isNumericKind(ColumnKind kind) {
    return kind == ColumnKind::Integer || kind == ColumnKind::Number || kind == ColumnKind::Money;
}

QString kindName(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Text:
        return QStringLiteral("text");
    case ColumnKind::WideText:
        return QStringLiteral("widetext");
    case ColumnKind::Integer:
        return QStringLiteral("integer");
    case ColumnKind::Number:
        return QStringLiteral("number");
    case ColumnKind::Money:
        return QStringLiteral("money");
    case ColumnKind::Date:
        return QStringLiteral("date");
    case ColumnKind::YesNo:
        return QStringLiteral("yesno");
    case ColumnKind::Memo:
        return QStringLiteral("memo");
    case ColumnKind::Blob:
        return QStringLiteral("blob");
    }
    return QStringLiteral("text");
}

ColumnKind kindFromName(const QString& name) {
    static const ColumnKind all[] = {ColumnKind::Text,   ColumnKind::WideText, ColumnKind::Integer,
                                     ColumnKind::Number, ColumnKind::Money,    ColumnKind::Date,
                                     ColumnKind::YesNo,  ColumnKind::Memo,     ColumnKind::Blob};
    for (ColumnKind k : all) {
        if (kindName(k) == name) {
            return k;
        }
    }
    return ColumnKind::Text;
}

} // namespace lendora::reports
