#include "lending/maintenance/xlsreaderchild.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lendora::maintenance::detail {

namespace {

// Far more than any .xls answers (65536 rows of 256 cells); an answer that grows past it comes from
// a child gone wrong, and is not kept in memory.
constexpr qsizetype kMaxXlsAnswer = qsizetype(256) * 1024 * 1024;
constexpr int kXlsReaderTimeoutMs = 60000;

} // namespace

// .xls is read by lendora-xlsread in a child process (see xlsanswer.h): whatever a damaged file does
// to the reading must end the child, never the desk.
QString xlsReaderProgram() {
#ifdef Q_OS_WIN
    const QString name = u"lendora-xlsread.exe"_s;
#else
    const QString name = u"lendora-xlsread"_s;
#endif
    const QString chosen = qEnvironmentVariable("LENDORA_XLS_READER");
    if (!chosen.isEmpty()) {
        return chosen;
    }
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath() + u'/' + name;
        if (QFileInfo(beside).isExecutable()) {
            return beside;
        }
    }
    // Programs, tests and fuzzers run from the build tree find the one built with them.
    return QStringLiteral(LENDORA_XLS_READER_BUILD_PATH);
}

// The child's exit code when it ended by itself within its time and within the answer size, with
// its answer in *answer; -1 when it could not be started, crashed, hung or said too much.
int runXlsReader(const QStringList& arguments, QByteArray* answer) {
    QProcess child;
    child.setProgram(xlsReaderProgram());
    child.setArguments(arguments);
    child.setStandardInputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    child.start(QIODevice::ReadOnly);
    if (!child.waitForStarted(kXlsReaderTimeoutMs)) {
        return -1;
    }
    const QDeadlineTimer deadline(kXlsReaderTimeoutMs);
    bool failed = false;
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired() || answer->size() > kMaxXlsAnswer) {
            failed = true;
            break;
        }
        child.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        answer->append(child.readAllStandardOutput());
    }
    if (failed) {
        child.kill();
        child.waitForFinished(kXlsReaderTimeoutMs);
        return -1;
    }
    answer->append(child.readAllStandardOutput());
    if (child.exitStatus() != QProcess::NormalExit || answer->size() > kMaxXlsAnswer) {
        return -1;
    }
    return child.exitCode();
}

} // namespace lendora::maintenance::detail
