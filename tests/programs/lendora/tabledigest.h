#pragma once

#include "db/database.h"
#include "db/schema.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace lendora::test {

// Every row of every library table as one digest: a refused command or menu entry must leave it as
// it was. Rows are sorted, so the order a engine returns them in does not matter.
inline QByteArray tableDigest(db::Database& database) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const db::Table& table : db::libraryTables()) {
        QSqlQuery query(database.connection());
        hash.addData(table.name.toUtf8());
        if (!query.exec(QStringLiteral("SELECT * FROM ") + table.name)) {
            hash.addData(QByteArrayLiteral("missing"));
            continue;
        }
        QStringList rows;
        while (query.next()) {
            QStringList values;
            const QSqlRecord record = query.record();
            for (int i = 0; i < record.count(); ++i) {
                const QVariant value = record.value(i);
                if (value.isNull()) {
                    values << QStringLiteral("<null>");
                } else if (value.typeId() == QMetaType::QByteArray) {
                    values << QString::fromLatin1(value.toByteArray().toHex());
                } else {
                    values << value.toString();
                }
            }
            rows << values.join(QChar(0x1f));
        }
        rows.sort();
        hash.addData(rows.join(QChar(0x1e)).toUtf8());
    }
    return hash.result().toHex();
}

} // namespace lendora::test
