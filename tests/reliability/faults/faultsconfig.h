#pragma once

#include "db/database.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

// What the fault suites and their helper process share: how a connection is handed over on the
// command line, the numbers of the small library they work on, and the helper process itself.
namespace faults {

using namespace Qt::StringLiterals;

// One argument: engine|file|host|port|user|database|schema|busy timeout.
inline QString configToText(const lendora::db::ConnectionConfig& c) {
    return QStringList{c.engine == lendora::db::Engine::Sqlite ? u"sqlite"_s : u"postgres"_s,
                       c.filePath,
                       c.host,
                       QString::number(c.port),
                       c.user,
                       c.databaseName,
                       c.schema,
                       QString::number(c.busyTimeoutMs)}
        .join(u'|');
}

inline lendora::db::ConnectionConfig configFromText(const QString& text) {
    const QStringList p = text.split(u'|');
    lendora::db::ConnectionConfig c;
    c.engine = p.value(0) == u"postgres"_s ? lendora::db::Engine::Postgres : lendora::db::Engine::Sqlite;
    c.filePath = p.value(1);
    c.host = p.value(2);
    c.port = p.value(3).toInt();
    c.user = p.value(4);
    c.databaseName = p.value(5);
    c.schema = p.value(6);
    c.busyTimeoutMs = p.value(7).toInt();
    return c;
}

inline QString readerNumber(int i) {
    return u"K%1"_s.arg(i, 3, 10, QLatin1Char('0'));
}
inline QString itemNumber(int i) {
    return u"KB%1"_s.arg(i, 3, 10, QLatin1Char('0'));
}

#ifdef FAULTS_HELPER
// The helper process of one test; killed when it goes.
class Helper {
public:
    explicit Helper(const QStringList& args) {
        m_process.setProgram(QStringLiteral(FAULTS_HELPER));
        m_process.setArguments(args);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
    }
    ~Helper() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(30000);
        }
    }
    Q_DISABLE_COPY_MOVE(Helper)

    // Waits (generously: the machine may be loaded) for an output line; false when the process
    // ended or the time ran out first. The lines read are kept.
    bool waitForLine(const QString& line, int timeoutMs = 60000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!m_lines.contains(line)) {
            if (!readLine(deadline)) {
                return false;
            }
        }
        return true;
    }
    // Waits for any line; empty at the end of output.
    QString nextLine(int timeoutMs = 60000) {
        QDeadlineTimer deadline(timeoutMs);
        const qsizetype before = m_lines.size();
        while (m_lines.size() == before) {
            if (!readLine(deadline)) {
                return {};
            }
        }
        return m_lines.last();
    }
    void write(const QByteArray& bytes) {
        m_process.write(bytes);
        m_process.waitForBytesWritten(10000);
    }
    // Runs to its end; its exit code, or -1 when it crashed or hung.
    int finish(int timeoutMs = 120000) {
        if (!m_process.waitForFinished(timeoutMs) || m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        while (m_process.canReadLine()) {
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        }
        return m_process.exitCode();
    }
    void killNow() {
        m_process.kill();
        m_process.waitForFinished(30000);
        while (m_process.canReadLine()) {
            m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        }
    }
    const QStringList& lines() const { return m_lines; }
    QString output() const { return m_lines.join(u'\n'); }

private:
    bool readLine(const QDeadlineTimer& deadline) {
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired()) {
                return false;
            }
            m_process.waitForReadyRead(100);
        }
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return true;
    }

    QProcess m_process;
    QStringList m_lines;
};
#endif

} // namespace faults
