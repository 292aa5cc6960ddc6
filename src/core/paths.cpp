#include "core/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lendora {

namespace {

bool isWritableFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isWritable();
}

} // namespace

QString programFolder() {
    const QString overridden = qEnvironmentVariable("LENDORA_HOME");
    if (!overridden.isEmpty()) {
        QDir().mkpath(overridden);
        return QDir(overridden).absolutePath();
    }
    const QString exeFolder = QCoreApplication::applicationDirPath();
    // An installed copy (bin/ beside share/ with the desk's menu entry, as the package lays it out)
    // never writes beside itself, not even when the folder is writable (root, or a copy unpacked
    // into a folder of the user's).
    const bool installed = QFileInfo::exists(exeFolder + QStringLiteral("/../share/applications/lendora.desktop"));
    if (!exeFolder.isEmpty() && !installed && isWritableFolder(exeFolder)) {
        return exeFolder;
    }
    // Installed copy: one per-user folder for both programs, independent of which one asks.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/Lendora");
    QDir().mkpath(folder);
    return folder;
}

QString programFile(const QString& relative) {
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + relative);
}

QString defaultDatabasePath() {
    return programFile(QStringLiteral("db/bookdata.dat"));
}

QString pathForStoring(const QString& path, const QString& folder) {
    if (path.isEmpty() || folder.isEmpty() || QDir::isRelativePath(QDir::fromNativeSeparators(path))) {
        return path;
    }
    const QString file = QDir::cleanPath(QDir::fromNativeSeparators(path));
    const QString base = QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath());
    if (!file.startsWith(base + QLatin1Char('/'))) {
        return path;
    }
    return file.mid(base.size() + 1);
}

QString pathFromStored(const QString& stored, const QString& folder) {
    const QString path = QDir::fromNativeSeparators(stored);
    if (path.isEmpty() || !QDir::isRelativePath(path)) {
        return stored;
    }
    return QDir::cleanPath(QDir(QDir::fromNativeSeparators(folder)).absolutePath() + QLatin1Char('/') + path);
}

} // namespace lendora
