#pragma once

#include "programs/lendoractl/command.h"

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

} // namespace lendora::test
