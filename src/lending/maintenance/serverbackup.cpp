/*
 * Backs up, checks, restores and rotates dumps of the PostgreSQL server database by running
 * pg_dump and pg_restore as child processes. Tool runs that connect get a libpq connection string
 * built from the settings, and the password reaches them only through a temporary password file.
 * Dumps are first written under a temporary name in the target folder and then renamed into place.
 * A restore checks the dump, compares the tool and server versions and dumps the current data
 * before it replaces anything. Old dated backups are removed oldest first, down to a kept count.
 */
#include "lending/maintenance/serverbackup.h"

#include "db/schema.h"
#include "db/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QVersionNumber>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace lendora::maintenance {

namespace {

// backupDay's pattern repeats this prefix literally.
const QString kPrefix = u"LendoraBackUp"_s;

// A value of a libpq connection string: quoted, with its quotes and backslashes escaped, so that
// nothing in a setting can add a key of its own.
QString conninfoValue(QString value) {
    // Backslashes are doubled before quotes are escaped, so O'Brien becomes 'O\'Brien' and a value
    // that ends in a backslash cannot close the quotes early.
    value.replace(u'\\', u"\\\\"_s);
    value.replace(u'\'', u"\\'"_s);
    return u'\'' + value + u'\'';
}

// A field of a password file line.
QString passFileField(QString value) {
    // Fields of a password file are separated by colons, so colons and backslashes are escaped:
    // a:b becomes a\:b.
    value.replace(u'\\', u"\\\\"_s);
    value.replace(u':', u"\\:"_s);
    return value;
}

// The first number of a tool's "pg_dump (PostgreSQL) 15.5 (Debian 15.5-0+deb12u1)".
int toolMajor(const QByteArray& versionText) {
    // This returns 15 for the example above, and 0 when no number follows. A result of 0 makes
    // checkVersions skip its comparison.
    static const QRegularExpression number(u"\\(PostgreSQL\\)\\s+(\\d+)"_s);
    const QRegularExpressionMatch m = number.match(QString::fromUtf8(versionText));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QString folderFile(const QString& folder, const QString& name) {
    // A separator is added only when the folder lacks one, and the result uses native separators.
    QString f = QDir::fromNativeSeparators(folder);
    if (!f.endsWith(u'/')) {
        f += u'/';
    }
    return QDir::toNativeSeparators(f + name);
}

// The day of an own backup's file name, or an invalid date.
QDate backupDay(const QString& name, const QString& extension) {
    // The eight digits must form a real day, so a month 13 gives an invalid date. An extension
    // other than the one asked for also gives an invalid date.
    static const QRegularExpression pattern(u"^LendoraBackUp(\\d{8})(\\.dat|\\.dump)$"_s);
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch() || m.captured(2) != extension) {
        return {};
    }
    return QDate::fromString(m.captured(1), u"yyyyMMdd"_s);
}

// Whether the file starts as a backup of its kind does.
bool looksLikeBackup(const QString& path, const QString& extension) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray head = f.read(16);
    // A .dump file must start with the custom format's PGDMP mark. Any other extension must carry
    // the 16-byte SQLite header, including its closing zero byte.
    return extension == u".dump"_s ? head.startsWith("PGDMP") : head == QByteArray("SQLite format 3\0", 16);
}

} // namespace

PgTools PgTools::installed() {
    PgTools tools;
    // Version folders are tried newest first, compared as version numbers so that 16 sorts above
    // 9. The first folder that has both tools wins.
    QDir versions(u"/usr/lib/postgresql"_s);
    QStringList numbers = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    std::sort(numbers.begin(), numbers.end(), [](const QString& a, const QString& b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString& n : numbers) {
        const QString bin = versions.filePath(n + u"/bin"_s);
        if (QFileInfo(bin + u"/pg_dump"_s).isExecutable() && QFileInfo(bin + u"/pg_restore"_s).isExecutable()) {
            tools.dump = bin + u"/pg_dump"_s;
            tools.restore = bin + u"/pg_restore"_s;
            return tools;
        }
    }
    // Otherwise the tools are looked up on PATH. If none is found, a bare name is kept, the run
    // then fails to start, and failure() reports the tool as missing.
    tools.dump = QStandardPaths::findExecutable(u"pg_dump"_s);
    tools.restore = QStandardPaths::findExecutable(u"pg_restore"_s);
    if (tools.dump.isEmpty()) {
        tools.dump = u"pg_dump"_s;
    }
    if (tools.restore.isEmpty()) {
        tools.restore = u"pg_restore"_s;
    }
    return tools;
}

QString serverBackupFileName(const QDate& day) {
    return kPrefix + day.toString(u"yyyyMMdd"_s) + u".dump"_s;
}

QString serverBackupTarget(const QString& folder, const QDate& day) {
    return folderFile(folder, serverBackupFileName(day));
}

ServerBackup::ServerBackup(db::ConnectionConfig config, PgTools tools)
    : m_config(std::move(config))
    , m_tools(std::move(tools)) {}

QString ServerBackup::connectionString() const {
    QStringList parts;
    // An empty host is left out, so libpq uses its default connection. The password is never part
    // of this string.
    if (!m_config.host.isEmpty()) {
        parts << u"host="_s + conninfoValue(m_config.host);
    }
    parts << u"port="_s + conninfoValue(QString::number(m_config.port));
    parts << u"dbname="_s + conninfoValue(m_config.databaseName);
    if (!m_config.user.isEmpty()) {
        parts << u"user="_s + conninfoValue(m_config.user);
    }
    // These fixed values need no escaping. The connect timeout is 15 seconds.
    parts << u"connect_timeout='15'"_s << u"application_name='lendora-backup'"_s;
    return parts.join(u' ');
}

ServerBackup::ToolRun ServerBackup::run(const QString& program, const QStringList& arguments) const {
    ToolRun r;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tools' messages are read here: in their own language, whatever the desk's.
    env.insert(u"LC_MESSAGES"_s, u"C"_s);
    env.remove(u"LANGUAGE"_s);
    env.remove(u"LC_ALL"_s);
    // The file object lives until run() returns, so the password file exists while the tool runs
    // and is removed afterwards.
    QTemporaryFile passFile(QDir::tempPath() + u"/lendora-pgpass-XXXXXX"_s);
    if (!m_config.password.isEmpty()) {
        // Created 0600; libpq ignores a password file others may read.
        if (!passFile.open()) {
            r.err = u"cannot write a password file in "_s + QDir::tempPath();
            return r;
        }
        passFile.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        passFile.write((u"*:*:*:*:"_s + passFileField(m_config.password) + u'\n').toUtf8());
        passFile.close();
        env.insert(u"PGPASSFILE"_s, passFile.fileName());
        // PGPASSWORD is removed because libpq prefers it over the password file.
        env.remove(u"PGPASSWORD"_s);
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProgram(program);
    p.setArguments(arguments);
    p.start(QIODevice::ReadOnly);
    if (!p.waitForStarted()) {
        // A tool that does not start leaves started false, and failure() then reports it as
        // missing.
        return r;
    }
    r.started = true;
    p.closeWriteChannel();
    p.waitForFinished(-1);
    // A crash is recorded as exit code -1, so it never counts as success.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return r;
}

QString ServerBackup::failure(const QString& program, const ToolRun& r) const {
    const QString name = QFileInfo(program).fileName();
    if (!r.started) {
        return u"找不到 PostgreSQL 的工具 "_s + name + u"，请安装 postgresql-client。"_s;
    }
    // Version-mismatch messages get their own advice to install matching client tools, and only
    // their first line is shown.
    if (r.err.contains(u"server version mismatch"_s) || r.err.contains(u"unsupported version"_s)) {
        return u"服务器与本机的 PostgreSQL 工具版本不符："_s + r.err.section(u'\n', 0, 0) +
               u"。请安装与服务器相同或更新版本的 postgresql-client。"_s;
    }
    // The tool's own lines say why; the last one is the one that stopped it.
    const QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
    return name + u"："_s + (lines.isEmpty() ? u"exit code "_s + QString::number(r.exitCode) : lines.last().trimmed());
}

FileResult ServerBackup::checkVersions(const QString& program, const QString& what) const {
    const ToolRun version = run(program, {u"--version"_s});
    if (!version.started || version.exitCode != 0) {
        return {failure(program, version)};
    }
    const int tool = toolMajor(version.out);
    // Opens a connection of its own with the same settings, only to ask the server for its
    // version.
    auto opened = db::Database::open(m_config);
    if (!opened) {
        return {u"不能连接服务器："_s + opened.error().description};
    }
    const db::DbResult<QVariant> num = opened.value()->scalar(u"SHOW server_version_num"_s);
    if (!num) {
        return {num.error().description};
    }
    const int serverNum = num.value().toInt();
    // server_version_num 150005 gives 15. Before version 10 the minor number counts as well, so
    // 90624 is shown as 9.6. Only a server newer than the tool is refused, and an unknown tool
    // version (0) passes.
    const int server = serverNum / 10000;
    if (tool > 0 && server > tool) {
        const QString serverText =
            server >= 10 ? QString::number(server) : u"%1.%2"_s.arg(serverNum / 10000).arg(serverNum / 100 % 100);
        return {u"服务器的 PostgreSQL 版本为 %1，本机的 %2 为 %3 版，不能%4服务器数据。请安装 PostgreSQL %1 "
                u"或更新版本的客户端工具（postgresql-client）。"_s.arg(serverText, QFileInfo(program).fileName())
                    .arg(tool)
                    .arg(what)};
    }
    return {};
}

FileResult ServerBackup::dumpInto(const QString& target) const {
    const QFileInfo info(QDir::fromNativeSeparators(target));
    // A name no backup has, removed unless renamed into place.
    QTemporaryFile partial(info.absolutePath() + u"/.lendora-dump-XXXXXX.part"_s);
    if (!partial.open()) {
        return {u"不能写入目录："_s + QDir::toNativeSeparators(info.absolutePath()), true};
    }
    // The file is closed empty because pg_dump writes it itself through --file.
    partial.close();
    const ToolRun r = run(m_tools.dump, {u"--format=custom"_s, u"--no-password"_s, u"--file="_s + partial.fileName(),
                                         u"--dbname="_s + connectionString()});
    // On failure, the partial file is removed when `partial` goes out of scope.
    if (r.exitCode != 0) {
        return {failure(m_tools.dump, r)};
    }
    // On POSIX, rename replaces an existing target in one step.
    if (std::rename(QFile::encodeName(partial.fileName()).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        return {u"不能写入文件："_s + QDir::toNativeSeparators(info.absoluteFilePath()), true};
    }
    // After the rename the temporary name no longer exists, and auto-removal is turned off so
    // nothing is removed under that name.
    partial.setAutoRemove(false);
    return {};
}

BackupResult ServerBackup::backup(const BackupRequest& request) const {
    BackupResult out;
    out.target = serverBackupTarget(request.folder, request.today);
    if (!QFileInfo(QDir::fromNativeSeparators(request.folder)).isDir()) {
        out.notice = fileFailureNotice({u"备份目录不存在："_s + request.folder});
        return out;
    }
    // An existing file for the same day is replaced only when the caller's callback agrees.
    // Without a callback, or when the callback refuses, the result has no notice and done stays
    // false.
    if (QFileInfo::exists(QDir::fromNativeSeparators(out.target))) {
        const QString question = u"当前目录 ' "_s + request.folder + u" ' 已有目标数据!覆盖吗?"_s;
        if (!request.overwrite || !request.overwrite(question)) {
            return out;
        }
    }
    if (const FileResult v = checkVersions(m_tools.dump, u"备份"_s); !v.ok()) {
        out.notice = fileFailureNotice(v);
        return out;
    }
    if (const FileResult written = dumpInto(out.target); !written.ok()) {
        out.notice = fileFailureNotice(written);
        return out;
    }
    out.done = true;
    out.notice = {u"备份数据："_s + out.target + u"成功!"_s, 3000, Sound::Information};
    return out;
}

FileResult ServerBackup::checkDump(const QString& file) const {
    const QString path = QDir::fromNativeSeparators(file);
    if (!QFileInfo(path).isFile()) {
        return {u"文件不存在："_s + QDir::toNativeSeparators(file)};
    }
    // pg_restore --list only reads the dump's table of contents and connects to no database.
    const ToolRun r = run(m_tools.restore, {u"--list"_s, QFileInfo(path).absoluteFilePath()});
    // A dump of a newer pg_dump has a format version of 1.x this pg_restore does not know yet; other
    // "versions" are bytes after a "PGDMP" that happens to start the file.
    if (!r.started || r.err.contains(u"unsupported version (1."_s)) {
        return {failure(m_tools.restore, r)};
    }
    if (r.exitCode != 0) {
        return {u"文件不是本系统的服务器备份文件："_s + QDir::toNativeSeparators(file)};
    }
    // "215; 1259 16390 TABLE public 书籍资料 postgres": the tables the dump creates.
    QSet<QString> tables;
    for (const QByteArray& line : r.out.split('\n')) {
        const QStringList f = QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
        // Field 3 is the object type and field 5 is its name. Names are compared in lower case.
        if (f.size() >= 6 && f.at(0).endsWith(u';') && f.at(3) == u"TABLE"_s) {
            tables.insert(f.at(5).toLower());
        }
    }
    QStringList missing;
    for (const db::Table& table : db::libraryTables()) {
        // Only tables present since the first version are required, so a dump made before later
        // tables existed still passes.
        if (table.since == db::kFirstVersion && !tables.contains(table.name.toLower())) {
            missing << table.name;
        }
    }
    if (!missing.isEmpty()) {
        return {u"文件不是本系统的数据文件：缺少数据表 "_s + missing.join(u"、"_s)};
    }
    return {};
}

QString ServerBackup::safetyDumpName(const QString& folder, const QDateTime& when) const {
    QString name = m_config.databaseName;
    for (QChar& c : name) {
        // Characters other than letters, digits, - and _ become _. For example, "lend ora" gives
        // lend_ora-before-restore-<yyyyMMddhhmmss>.dump in the dump's own folder. That name does
        // not match the backup pattern, so rotation never removes it.
        if (!c.isLetterOrNumber() && c != u'-' && c != u'_') {
            c = u'_';
        }
    }
    return folderFile(folder, name + u"-before-restore-"_s + when.toString(u"yyyyMMddhhmmss"_s) + u".dump"_s);
}

RestoreResult ServerBackup::restore(const QString& file, const QDateTime& now) const {
    RestoreResult out;
    // The file and the tool versions are checked first, then the current data is dumped, and only
    // after that is anything replaced.
    if (const FileResult checked = checkDump(file); !checked.ok()) {
        out.notice = fileFailureNotice(checked);
        return out;
    }
    if (const FileResult v = checkVersions(m_tools.restore, u"恢复"_s); !v.ok()) {
        out.notice = fileFailureNotice(v);
        return out;
    }
    const QFileInfo source(QDir::fromNativeSeparators(file));
    const QString safety = safetyDumpName(source.absolutePath(), now);
    if (const FileResult kept = dumpInto(safety); !kept.ok()) {
        out.notice = fileFailureNotice({u"无法保留原数据："_s + kept.error, kept.permissionDenied});
        return out;
    }
    // This is set before the restore runs, so the caller learns of the copy even when the restore
    // fails.
    out.safetyCopy = safety;
    // One transaction: on any error the database stays as it was.
    const ToolRun r = run(m_tools.restore, {u"--clean"_s, u"--if-exists"_s, u"--no-owner"_s, u"--no-privileges"_s,
                                            u"--single-transaction"_s, u"--exit-on-error"_s, u"--no-password"_s,
                                            u"--dbname="_s + connectionString(), source.absoluteFilePath()});
    // --clean and --if-exists drop the objects the dump recreates. --no-owner and --no-privileges
    // skip ownership and grants, which would need the original roles.
    if (r.exitCode != 0) {
        out.notice = fileFailureNotice({failure(m_tools.restore, r)});
        return out;
    }
    out.restored = true;
    out.notice = {u"从:"_s + file + u"恢复数据成功!请重新启动系统！"_s, 3000, Sound::Information};
    return out;
}

int backupsToKeep(const db::SettingsStore& settings) {
    bool ok = false;
    const int keep = settings.value(u"System"_s, u"BackUpKeep"_s).trimmed().toInt(&ok);
    // An unset, unreadable or negative setting gives 30. A setting of 0 is returned as is, and
    // rotateBackups then removes nothing.
    return ok && keep >= 0 ? keep : 30;
}

RotationResult rotateBackups(const QString& folder, const QString& newest, int keep) {
    RotationResult out;
    if (keep < 1) {
        return out;
    }
    // Only backups of the newest file's kind are counted: when the newest is a .dump, only .dump
    // files are rotated.
    const QString extension = u"."_s + QFileInfo(newest).suffix();
    QDir dir(QDir::fromNativeSeparators(folder));
    QList<std::pair<QDate, QString>> own;
    // Hidden files are listed and symbolic links are not. Each candidate must match the name
    // pattern and start with the right header.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const QDate day = backupDay(info.fileName(), extension);
        if (day.isValid() && looksLikeBackup(info.absoluteFilePath(), extension)) {
            own.append({day, info.fileName()});
        }
    }
    // Pairs sort by day and then by name, oldest first. With 33 backups and keep 30, the loop
    // removes the first three.
    std::sort(own.begin(), own.end());
    for (qsizetype i = 0; i + keep < own.size(); ++i) {
        // The first failed removal stops the rotation, and out.removed lists only the files
        // removed before it.
        if (!dir.remove(own.at(i).second)) {
            out.error = u"不能删除旧备份："_s + QDir::toNativeSeparators(dir.filePath(own.at(i).second));
            return out;
        }
        out.removed << own.at(i).second;
    }
    return out;
}

} // namespace lendora::maintenance
