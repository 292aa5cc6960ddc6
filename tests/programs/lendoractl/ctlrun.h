#pragma once

#include "programs/lendoractl/command.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTextStream>

namespace lendora::test {

// What one lendoractl command run in process printed and returned.
struct CtlRun {
    int code = 0;
    QString out;
    QString err;
};

// Runs a command as the program's main would, with its output caught.
inline CtlRun runCtl(const QStringList& args) {
    CtlRun r;
    QTextStream out(&r.out);
    QTextStream err(&r.err);
    ctl::Io io{out, err};
    r.code = ctl::run(args, io);
    out.flush();
    err.flush();
    return r;
}

#ifdef LENDORACTL_PATH
// Runs the program itself as cron would: no display, no platform chosen, no runtime folder;
// `input` goes to its standard input (the password for --password-fd 0).
inline CtlRun runCtlProgram(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
        env.remove(QString::fromLatin1(name));
    }
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(LENDORACTL_PATH), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    CtlRun r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
#endif

} // namespace lendora::test
