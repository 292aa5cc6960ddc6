#pragma once

#include "core/clock.h"
#include "core/money.h"
#include "db/database.h"
#include "lending/readers/outcome.h"

#include <QByteArray>
#include <QDate>

#include <optional>

namespace lendora::readers {

// One reader (读者资料) as the reader window's fields hold it. The balance is the box's text.
struct ReaderRecord {
    QString number;     // 读者编号
    QString name;       // 读者姓名
    QString sex;        // 读者性别
    QString type;       // 读者类型
    QString department; // 部门
    QString balance;    // 充值余额, as shown ("0.00")
    QString state;      // 读者状态
    QDate birth;        // 出生日期 (invalid: none)
    QDate issued;       // 办证日期
    QDate validUntil;   // 有效日期
    QString phone;      // 联系电话
    QString email;      // 电子邮件
    QString address;    // 联系地址
    QString position;   // 职务
    QString remark;     // 备注
    QString idCard;     // 身份证号
    QString location;   // 馆藏地
    QString employer;   // 单位
    QString password;   // 密码, kept as typed: other systems read it
};

// A stored reader with his photo and his balance as read.
struct StoredReader {
    ReaderRecord record;
    Money balance;
    QByteArray photo; // empty: none
};

// The number 增加 proposes and the counter it came from.
struct NumberProposal {
    QString number;
    qint64 counter = 0;
};

// Reader photos: files up to this size are stored; a bigger one is silently left out of the save.
inline constexpr qint64 kPhotoSaveLimit = 5120000;
// Above this size the window advises making the picture smaller first.
inline constexpr qint64 kPhotoWarningSize = 512000;
QString photoWarningText();
bool photoNeedsWarning(qint64 fileSize);
// The bytes of `path` as they are stored with the reader, or nothing when the file is missing or
// over the save limit.
std::optional<QByteArray> photoForSave(const QString& path);

// Reader records (读者资料): numbering, the add, edit (with renumbering), delete and photo saves.
class ReaderService {
public:
    ReaderService(db::Database& db, const Clock& clock, int cardValidityYears);

    db::DbResult<std::optional<StoredReader>> load(const QString& number);

    // The proposed number of a new reader from the counter as it stands now.
    db::DbResult<NumberProposal> propose();
    // Today plus the type's 有效期 years, or plus the system's default when the type has none.
    db::DbResult<QDate> validityFor(const QString& type);

    // Saves a new reader in one transaction: the counter moves to at least `takenCounter` + 1
    // whether or not the proposed number was kept, then the number is checked and the row inserted.
    // A refused or failed save writes nothing, the counter included. Success: "保存成功".
    Outcome add(const ReaderRecord& record, const std::optional<QByteArray>& photo, qint64 takenCounter);
    // Saves the reader stored as `oldNumber`. A new number moves his loans and fee rows with him in the
    // same transaction (his recharge log keeps the old number). The photo is replaced only when one
    // is given. The balance is written only when the box differs from `loadedBalance`, and only if
    // no other desk changed it meanwhile. Success: "修改成功".
    Outcome edit(const QString& oldNumber, const ReaderRecord& record, const std::optional<QByteArray>& photo,
                 Money loadedBalance);
    // Deletes the reader whatever his loans or balance; nothing else is touched.
    Outcome remove(const QString& number);
    // Clears the stored photo of a saved reader.
    Outcome clearPhoto(const QString& number);

    static QString listSql() { return QStringLiteral("SELECT * FROM 读者资料"); }

private:
    Outcome check(const ReaderRecord& record, std::optional<Money>* balance) const;
    QVariantList values(const ReaderRecord& record) const;

    db::Database& m_db;
    const Clock& m_clock;
    int m_cardValidityYears;
};

} // namespace lendora::readers
