#include "programs/lendoractl/command.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Lendora"));
    QCoreApplication::setApplicationName(QStringLiteral("Lendora"));
    QTextStream out(stdout);
    QTextStream err(stderr);
    lendora::ctl::Io io{out, err};
    const int code = lendora::ctl::run(QCoreApplication::arguments().mid(1), io);
    out.flush();
    err.flush();
    return code;
}
