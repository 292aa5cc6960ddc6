/*
 * Reads and writes the classification table 图书分类 for the desk's tree. load turns the flat rows
 * into a list where every parent comes before its children, plus the rows that cannot be reached
 * from the top. add, rename, remove and cleanUp each change the table inside one db::Transaction.
 * remove and cleanUp share cleanUpInside: it deletes rows whose parent is gone until none is left,
 * then drops whatever load still reports as unreachable. Every outcome carries a Notice built by
 * the helpers below: 3000 ms with the information or warning sound, or the error as ReportError
 * renders it.
 */
#include "lending/catalogue/classtree.h"

#include "db/dberror.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace lendora::catalogue {

namespace {

Notice info(const QString& text) {
    return {text, 3000, Sound::Information};
}

Notice refusal(const QString& text) {
    return {text, 3000, Sound::Warning};
}

// A database failure: ok stays false, row keeps its defaults, and the notice is whatever
// ReportError makes of the error.
ClassOutcome failed(const db::DbError& error) {
    ClassOutcome o;
    o.notice = db::ReportError(error);
    return o;
}

} // namespace

// The key of a tree node, e.g. id 12 gives "S12"; the root uses id 0 and so gets "S0".
QString classNodeKey(qint64 id) {
    return u"S"_s + QString::number(id);
}

QString classNodeText(const ClassRow& row) {
    return row.number + u'-' + row.name;
}

// A linear search over placed rows only, so an orphan's ID gives nullptr just like an unknown one.
const ClassRow* ClassTree::find(qint64 id) const {
    for (const ClassRow& r : rows) {
        if (r.id == id) {
            return &r;
        }
    }
    return nullptr;
}

db::DbResult<ClassTree> ClassTreeService::load() const {
    // Rows come in ID order, so the children of one parent keep ascending ID order in the result.
    db::Query q(m_db, u"SELECT ID, 分类号, 分类名称, 父号 FROM 图书分类 ORDER BY ID"_s);
    if (!q.exec()) {
        return q.error();
    }
    QList<ClassRow> all;
    // Maps a parent ID to indexes into `all`, so each row is stored once however it is reached.
    QHash<qint64, QList<int>> children;
    QSet<qint64> ids;
    while (q.next()) {
        ClassRow r{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong()};
        children[r.parent].append(static_cast<int>(all.size()));
        ids.insert(r.id);
        all.append(r);
    }
    // Two passes: collect every row's children, then walk down from the top level. A child listed
    // before its parent (a class moved under a newer one) is placed all the same; what cannot be
    // reached from the top has lost its parent.
    ClassTree tree;
    QSet<qint64> placed;
    // A breadth-first walk from parent 0, the top level. Each placed row's ID is queued, so its
    // own children follow later. Example: rows 1 (parent 0), 2 (parent 3) and 3 (parent 1) come
    // out as 1, 3, 2.
    QList<qint64> pending{0};
    while (!pending.isEmpty()) {
        const qint64 parent = pending.takeFirst();
        for (int index : children.value(parent)) {
            const ClassRow& r = all.at(index);
            // placed stops a row from being taken twice. ID 0 is the root's own key, so a stored
            // row with ID 0 is skipped and ends among the orphans.
            if (placed.contains(r.id) || r.id == 0) {
                continue;
            }
            placed.insert(r.id);
            tree.rows.append(r);
            tree.childCount[parent] += 1;
            pending.append(r.id);
        }
    }
    // Anything the walk did not reach is an orphan, listed in ID order: a row with a missing
    // parent, or rows that point at each other.
    for (const ClassRow& r : all) {
        if (!placed.contains(r.id)) {
            tree.orphans.append(r);
        }
    }
    return tree;
}

ClassOutcome ClassTreeService::add(const QString& number, const QString& name, qint64 parent) {
    ClassOutcome o;
    // The name is checked before the number, so when both are empty the operator is asked for the
    // name.
    if (name.trimmed().isEmpty()) {
        o.notice = refusal(u"请输入分类名称！"_s);
        return o;
    }
    if (number.trimmed().isEmpty()) {
        o.notice = refusal(u"请输入分类号！"_s);
        return o;
    }
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    // Uniqueness holds within one parent only: the same 分类号 under another parent is accepted.
    const auto exists = m_db.scalar(u"SELECT COUNT(*) FROM 图书分类 WHERE 分类号 = ? AND 父号 = ?"_s, {number, parent});
    if (!exists) {
        return failed(exists.error());
    }
    if (exists.value().toLongLong() > 0) {
        o.notice = refusal(u"该分类号已存在，请修改分类号！"_s);
        return o;
    }
    if (auto r = m_db.exec(u"INSERT INTO 图书分类 (分类号, 分类名称, 父号) VALUES (?, ?, ?)"_s, {number, name, parent});
        !r) {
        return failed(r.error());
    }
    // The new ID is read back by number and parent inside the same transaction; if several rows
    // match, the highest ID is taken.
    const auto id = m_db.scalar(u"SELECT MAX(ID) FROM 图书分类 WHERE 分类号 = ? AND 父号 = ?"_s, {number, parent});
    if (!id) {
        return failed(id.error());
    }
    if (auto c = tx.commit(); !c) {
        return failed(c.error);
    }
    o.ok = true;
    o.row = {id.value().toLongLong(), number, name, parent};
    o.notice = info(u"新增图书分类成功！"_s);
    return o;
}

ClassOutcome ClassTreeService::rename(qint64 id, const QString& number, const QString& name) {
    ClassOutcome o;
    if (name.trimmed().isEmpty()) {
        o.notice = refusal(u"请输入分类名称！"_s);
        return o;
    }
    if (number.trimmed().isEmpty()) {
        o.notice = refusal(u"请输入分类号！"_s);
        return o;
    }
    db::Transaction tx(m_db);
    const auto r = m_db.exec(u"UPDATE 图书分类 SET 分类号 = ?, 分类名称 = ? WHERE ID = ?"_s, {number, name, id});
    if (!r) {
        return failed(r.error());
    }
    // A count of zero means no row has this ID. It is reported as a missing-record error and
    // nothing is committed.
    if (r.value() == 0) {
        return failed(db::DbError::make(db::DbError::NoCurrentRecord, u"图书分类"_s));
    }
    // The parent is read only to fill the returned row. If that read fails, the row shows parent 0
    // and the rename still succeeds.
    const auto parent = m_db.scalar(u"SELECT 父号 FROM 图书分类 WHERE ID = ?"_s, {id});
    if (auto c = tx.commit(); !c) {
        return failed(c.error);
    }
    o.ok = true;
    o.row = {id, number, name, parent ? parent.value().toLongLong() : 0};
    o.notice = info(u"修改图书分类成功！"_s);
    return o;
}

db::DbResult<int> ClassTreeService::childCount(qint64 id) const {
    // Counts direct children only, taken from the database rather than from a loaded tree.
    const auto n = m_db.scalar(u"SELECT COUNT(*) FROM 图书分类 WHERE 父号 = ?"_s, {id});
    if (!n) {
        return n.error();
    }
    return n.value().toInt();
}

QString ClassTreeService::deleteQuestion(const QString& name) {
    return u"“"_s + name + u"” 分类下存在图书项目，如果确定删除，将要等待一会，是否全部删除？"_s;
}

ClassOutcome ClassTreeService::remove(const ClassRow& row) {
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return failed(tx.status().error);
    }
    if (auto r = m_db.exec(u"DELETE FROM 图书分类 WHERE ID = ?"_s, {row.id}); !r) {
        return failed(r.error());
    }
    // The whole subtree goes with the class: a single clean-up pass would only take its children.
    if (auto r = cleanUpInside(); !r) {
        return failed(r.error());
    }
    if (auto c = tx.commit(); !c) {
        return failed(c.error);
    }
    ClassOutcome o;
    o.ok = true;
    o.row = row;
    o.notice = info(u"“"_s + row.name + u"” 分类已删除!"_s);
    return o;
}

// Each pass deletes rows whose parent ID no longer exists. Deleting one level orphans the next, so
// the loop repeats until a pass removes nothing. Example: deleting A, with child B and grandchild
// C, takes one pass for B, one for C, and a third that removes 0.
db::DbResult<int> ClassTreeService::cleanUpInside() {
    int removed = 0;
    for (;;) {
        // 父号 0 or NULL marks the top level, so those rows never match.
        const auto r = m_db.exec(u"DELETE FROM 图书分类 WHERE 父号 <> 0 AND 父号 IS NOT NULL AND 父号 NOT IN "
                                 u"(SELECT ID FROM 图书分类)"_s);
        if (!r) {
            return r.error();
        }
        if (r.value() == 0) {
            break;
        }
        removed += r.value();
    }
    // Rows that only point at each other never reach the top either: they go the same way.
    const auto tree = load();
    if (!tree) {
        return tree.error();
    }
    for (const ClassRow& row : tree.value().orphans) {
        const auto r = m_db.exec(u"DELETE FROM 图书分类 WHERE ID = ?"_s, {row.id});
        if (!r) {
            return r.error();
        }
        removed += r.value();
    }
    return removed;
}

// The public form of cleanUpInside. It runs in its own transaction and returns the number of rows
// removed once the commit succeeds.
db::DbResult<int> ClassTreeService::cleanUp() {
    db::Transaction tx(m_db);
    if (!tx.status()) {
        return tx.status().error;
    }
    const auto r = cleanUpInside();
    if (!r) {
        return r;
    }
    if (auto c = tx.commit(); !c) {
        return c.error;
    }
    return r;
}

} // namespace lendora::catalogue
