#pragma once

#include "db/dialect.h"

#include <QString>
#include <QVariantList>

namespace lendora::readers {

struct Statement {
    QString sql;
    QVariantList params;
};

// The reader search of every reader window: all readers with a number, narrowed by the parts of the
// number and of the name typed (each matched anywhere, bound as one pattern).
Statement readerSearch(const db::Dialect& dialect, const QString& number, const QString& name);

// The message the money and card windows show when the search finds nobody.
QString notFoundText();

} // namespace lendora::readers
