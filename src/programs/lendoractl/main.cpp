#include "programs/lendoractl/command.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// A PDF export lays its pages out with fonts, which only a GUI application can measure. The
// offscreen platform gives one without any display, as a scheduled job runs; where that platform
// is missing the export refuses the PDF with a message instead of taking the process down.
bool offscreenPlatformInstalled() {
    for (const QString& folder : QCoreApplication::libraryPaths()) {
        if (!QDir(folder + QStringLiteral("/platforms")).entryList({QStringLiteral("*qoffscreen*")}).isEmpty()) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char* argv[]) {
    // Charts are Qt Charts scenes, which need a widget application even to paint into a file. The
    // offscreen platform draws the same file at a desk and in a scheduled job.
    if (argc > 1 && std::strcmp(argv[1], "stats") == 0 && offscreenPlatformInstalled()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }
    // Labels and cards paint their sheets with fonts as well.
    const bool exports = argc > 1 && (std::strcmp(argv[1], "export") == 0 || std::strcmp(argv[1], "labels") == 0 ||
                                      std::strcmp(argv[1], "cards") == 0 || std::strcmp(argv[1], "notices") == 0);
    if (exports && offscreenPlatformInstalled()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        auto app = std::make_unique<QGuiApplication>(argc, argv);
        QFont font(QStringLiteral("Noto Sans CJK SC"));
        font.setFamilies(
            {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Sans Serif")});
        QGuiApplication::setFont(font);
        return app;
    }
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char* argv[]) {
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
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
