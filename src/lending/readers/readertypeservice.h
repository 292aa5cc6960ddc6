#pragma once

#include "db/database.h"
#include "lending/readers/outcome.h"

#include <QStringList>

#include <array>

namespace lendora::readers {

// A reader type as the window's boxes hold it: texts, as typed.
struct ReaderTypeForm {
    // The twelve counts, days and amounts in table order: 书籍借出册数 … 期刊超期罚款.
    static const QStringList& valueColumns();
    static bool isMoneyColumn(int index); // the rents and fines

    QString name;                   // 类型名称
    std::array<QString, 12> values; // in valueColumns() order
    QString validity;               // 有效期 (years)
    bool unlimited = false;         // 无限制

    // What 增加 puts into the boxes: 5, 15, 1, 0, 0.00, 0.00 for books, 2, 15, 1, 0, 0.00, 0.00 for
    // periodicals, the system's default card validity, unticked.
    static ReaderTypeForm defaults(int cardValidityYears);
    friend bool operator==(const ReaderTypeForm&, const ReaderTypeForm&) = default;
};

// The reader types (读者类型): the rules of lending that depend on who the reader is.
class ReaderTypeService {
public:
    ReaderTypeService(db::Database& db, int cardValidityYears);

    static QString listSql() { return QStringLiteral("SELECT * FROM 读者类型"); }
    // The stored type, over the defaults (a Null column keeps its default); nothing when not found.
    db::DbResult<std::optional<ReaderTypeForm>> load(const QString& name);
    ReaderTypeForm defaults() const { return ReaderTypeForm::defaults(m_cardValidityYears); }

    // A new type. Counts and amounts that are not numbers are stored as 0. Refused: no name
    // ("请输入读者分类"), no or zero validity ("请输入借书证有效期限"), a name already there (notice).
    // Success shows nothing.
    Outcome add(const ReaderTypeForm& form);
    // The stored type under form.name (the name itself never changes). A box the column cannot take
    // is refused with the conversion message and nothing is written.
    Outcome edit(const ReaderTypeForm& form);
    // Removes the type whatever readers still carry it.
    Outcome remove(const QString& name);

private:
    Outcome check(const ReaderTypeForm& form) const;

    db::Database& m_db;
    int m_cardValidityYears;
};

} // namespace lendora::readers
