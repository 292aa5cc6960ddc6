#pragma once

#include "core/notice.h"
#include "db/database.h"

#include <QHash>
#include <QList>
#include <QString>

namespace lendora::catalogue {

// One class of 图书分类.
struct ClassRow {
    qint64 id = 0;
    QString number;    // 分类号
    QString name;      // 分类名称
    qint64 parent = 0; // 父号; 0 at the top level
    friend bool operator==(const ClassRow&, const ClassRow&) = default;
};

// The node key and text the trees show: "S" + ID ("S0" the root "图书分类"), 分类号 + "-" + 分类名称.
QString classNodeKey(qint64 id);
QString classNodeText(const ClassRow& row);
inline const QString& classRootText() {
    static const QString text = QStringLiteral("图书分类");
    return text;
}

// The whole tree as loaded: rows in the order they can be placed (every parent before its children,
// whatever their IDs), and the rows whose parent is missing (with all their descendants).
struct ClassTree {
    QList<ClassRow> rows;
    QList<ClassRow> orphans;
    QHash<qint64, int> childCount; // by ID (0 the root), of placed rows
    const ClassRow* find(qint64 id) const;
};

// What an add, rename or delete came to: `ok` with the notice of success, or a refusal.
struct ClassOutcome {
    bool ok = false;
    Notice notice;
    ClassRow row; // the class as stored (add: with its new ID)
};

// The classification tree of the desk (图书分类): loading, the entry dialog's add and rename, delete
// and the clean-up of rows left without a parent. Each write is one transaction.
class ClassTreeService {
public:
    explicit ClassTreeService(db::Database& db)
        : m_db(db) {}

    db::DbResult<ClassTree> load() const;

    // Adds a class under `parent` (0: top level). Refused: an empty name "请输入分类名称！", an
    // empty number "请输入分类号！", the number already under that parent "该分类号已存在，请修改分类号！".
    // A class number is unique among the children of one parent only.
    ClassOutcome add(const QString& number, const QString& name, qint64 parent);
    // Renames a class; no uniqueness check. Items keep the class number and name they were stored with.
    ClassOutcome rename(qint64 id, const QString& number, const QString& name);
    db::DbResult<int> childCount(qint64 id) const;
    // Deletes a class with everything below it; the notice is "“" + name + "” 分类已删除!".
    ClassOutcome remove(const ClassRow& row);
    // Deletes every row whose parent does not exist, until none is left; the number removed.
    db::DbResult<int> cleanUp();

    static QString cleanUpQuestion() { return QStringLiteral("数据库存在残留项目是否现在清理？"); }
    static QString deleteQuestion(const QString& name);
    static QString sameLevelAtRootText() { return QStringLiteral("根目录不允许添加同级的类别！"); }

private:
    db::DbResult<int> cleanUpInside();
    db::Database& m_db;
};

} // namespace lendora::catalogue
