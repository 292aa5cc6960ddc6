/*
 * Loads and saves what the options window edits: the `system` table through `readSystemOptions`
 * and one INSERT or UPDATE, plus four values kept under the System group of the desk's settings
 * store. `open` starts from the desk's run-state options and replaces only the three numbering
 * counters with what the database holds now. `save` writes inside a transaction and reads the row
 * again before committing. It then hands the result to the desk and writes the settings. The
 * caller keeps the form that `open` returned and passes it back as `shown`.
 */
#include "lending/shell/optionsservice.h"

#include "db/schema.h"

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace lendora::shell {

namespace {

const QString kSystem = u"System"_s;

// Only prefix and suffix are trimmed; width and current are numbers.
Numbering trimmed(Numbering n) {
    n.prefix = n.prefix.trimmed();
    n.suffix = n.suffix.trimmed();
    return n;
}

} // namespace

// Parsing as 64-bit first lets large values clamp instead of failing. Example: " 42 " gives 42,
// "abc" or "" gives 0, and "9999999999" gives 2147483647.
qint32 numberFromBox(const QString& text) {
    bool ok = false;
    const qlonglong n = text.trimmed().toLongLong(&ok);
    if (!ok) {
        return 0;
    }
    return static_cast<qint32>(
        std::clamp<qlonglong>(n, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

QString OptionsService::savedMessage() {
    return u"保存成功！请您退出软件再进入系统！"_s;
}

db::DbResult<OptionsForm> OptionsService::open() {
    OptionsForm form;
    form.options = m_desk.options();
    db::Database* db = m_desk.database();
    // Without a connection no form is built and a Connection error is returned.
    if (db == nullptr) {
        return db::DbError::make(db::DbError::Connection, u"没有连接数据库"_s);
    }
    db::DbResult<SystemOptions> now = readSystemOptions(*db);
    // Only the counters come from the database; every other option stays as the run state holds
    // it.
    if (now) {
        form.options.books.current = now.value().books.current;
        form.options.periodicals.current = now.value().periodicals.current;
        form.options.readers.current = now.value().readers.current;
    } else if (now.error().code != db::DbError::NoCurrentRecord) {
        return now.error();
    }
    const db::SettingsStore& settings = m_desk.settings();
    form.picturePath = settings.picturePath();
    form.backupPath = settings.backupPath();
    form.dataPathCopy = settings.value(kSystem, u"txtdataPath"_s);
    // `cekLinkDate` defaults to "1" when the store has no value.
    form.cekLinkDate = settings.value(kSystem, u"cekLinkDate"_s, u"1"_s);
    return form;
}

db::DbStatus OptionsService::save(const OptionsForm& shown, const OptionsForm& edited) {
    db::Database& db = *m_desk.database();
    SystemOptions o = edited.options;
    o.title = o.title.trimmed();
    o.books = trimmed(o.books);
    o.periodicals = trimmed(o.periodicals);
    o.readers = trimmed(o.readers);

    QStringList columns{u"自动备份"_s,     u"title"_s,        u"按馆藏地管理"_s, u"显示逾期未还"_s, u"馆藏模式"_s,
                        u"借书证有效期"_s, u"书籍编号宽度"_s, u"期刊编号宽度"_s, u"读者编号宽度"_s, u"书籍编号前缀"_s,
                        u"书籍编号后缀"_s, u"期刊编号前缀"_s, u"期刊编号后缀"_s, u"读者编号前缀"_s, u"读者编号后缀"_s};
    QVariantList values{o.autoBackup,
                        o.title,
                        o.bySite,
                        o.showOverdue,
                        o.holdingMode,
                        o.cardValidityYears,
                        o.books.width,
                        o.periodicals.width,
                        o.readers.width,
                        o.books.prefix,
                        o.books.suffix,
                        o.periodicals.prefix,
                        o.periodicals.suffix,
                        o.readers.prefix,
                        o.readers.suffix};

    db::DbResult<QVariant> rows = db.scalar(u"SELECT COUNT(*) FROM system"_s);
    if (!rows) {
        return {rows.error()};
    }
    // With no row yet the save becomes an INSERT, and every counter is written whether edited or
    // not.
    const bool newRow = rows.value().toLongLong() == 0;
    const struct {
        QString column;
        qint32 shownValue;
        qint32 editedValue;
    } counters[] = {
        {u"当前书籍编号"_s, shown.options.books.current, o.books.current},
        {u"当前期刊编号"_s, shown.options.periodicals.current, o.periodicals.current},
        {u"当前读者编号"_s, shown.options.readers.current, o.readers.current},
    };
    // Example: with shown and edited both 100, and another desk having moved the column to 105,
    // the column is left out and 105 stays; an edited value of 200 writes 200.
    for (const auto& c : counters) {
        if (newRow || c.editedValue != c.shownValue) {
            columns << c.column;
            values << c.editedValue;
        }
    }

    db::Transaction tx(db);
    if (!tx.status()) {
        return tx.status();
    }
    db::DbResult<int> saved = 0;
    if (newRow) {
        columns << u"ver"_s;
        // The version column is set only when the row is created, as `kCurrentVersion` divided by
        // 100 in floating point.
        values << db::kCurrentVersion / 100.0;
        const QString marks = QStringList(columns.size(), u"?"_s).join(u", "_s);
        saved = db.exec(u"INSERT INTO system ("_s + columns.join(u", "_s) + u") VALUES ("_s + marks + u")"_s, values);
    } else {
        QStringList assignments;
        for (const QString& c : std::as_const(columns)) {
            assignments << c + u" = ?"_s;
        }
        saved = db.exec(u"UPDATE system SET "_s + assignments.join(u", "_s), values);
    }
    if (!saved) {
        return {saved.error()};
    }
    // The run state takes the counters as the database now holds them.
    db::DbResult<SystemOptions> now = readSystemOptions(db);
    if (!now) {
        return {now.error()};
    }
    // The commit comes after the re-read, so the desk takes values read in the same transaction as
    // the write.
    if (db::DbStatus s = tx.commit(); !s) {
        return s;
    }
    // The desk changes only after a successful commit; `autoBackup` is also passed to
    // `setAutoBackup` on its own.
    m_desk.setOptions(now.value());
    m_desk.setAutoBackup(now.value().autoBackup);

    db::SettingsStore& settings = m_desk.settings();
    // Settings are written only after the database save succeeded, from `edited` as given and
    // untrimmed, then synced.
    settings.setValue(kSystem, u"BackUpPath"_s, edited.backupPath);
    settings.setValue(kSystem, u"PicPath"_s, edited.picturePath);
    settings.setValue(kSystem, u"txtdataPath"_s, edited.dataPathCopy);
    settings.setValue(kSystem, u"cekLinkDate"_s, edited.cekLinkDate);
    settings.sync();
    return {};
}

} // namespace lendora::shell
