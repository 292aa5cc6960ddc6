/*
 * Decides the folder where the program keeps its files and builds paths inside it. The
 * LENDORA_HOME environment variable wins and is created when missing. Otherwise the executable's
 * folder is used if it is a writable directory, and failing that, a Lendora folder under the
 * platform's generic data location.
 */
#include "db/paths.h"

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
    if (!exeFolder.isEmpty() && isWritableFolder(exeFolder)) {
        return exeFolder;
    }
    // Installed copy: one per-user folder for both programs, independent of which one asks.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString folder = base + QStringLiteral("/Lendora");
    QDir().mkpath(folder);
    return folder;
}

// cleanPath collapses doubled slashes and dot segments in the joined path.
QString programFile(const QString& relative) {
    return QDir::cleanPath(programFolder() + QLatin1Char('/') + relative);
}

QString defaultDatabasePath() {
    return programFile(QStringLiteral("db/bookdata.dat"));
}

} // namespace lendora
