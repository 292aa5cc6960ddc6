#include "programs/lendoractl/command.h"

#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include <QFile>
#include <QFileInfo>

namespace lendora::ctl {

namespace {

using catalix::marc::TIsoReader;
using catalix::marc::TMarc;

// The file is read as a stream, one record at a time: a file of any size takes the same memory.
bool openFile(QFile& file, Io& io) {
    if (QFileInfo(file.fileName()).isDir() || !file.open(QIODevice::ReadOnly)) {
        io.err << "lendoractl marc: "
               << QStringLiteral("无法读取文件 %1：%2")
                      .arg(file.fileName(),
                           QFileInfo(file.fileName()).isDir() ? QStringLiteral("这是一个目录") : file.errorString())
               << '\n';
        return false;
    }
    return true;
}

bool setEncoding(TIsoReader& reader, const Arguments& args, Io& io) {
    if (args.has(QStringLiteral("encoding")) && !reader.setEncoding(args.value(QStringLiteral("encoding")))) {
        io.err << "lendoractl marc: " << QStringLiteral("不认识的字符编码：") << args.value(QStringLiteral("encoding"))
               << '\n';
        return false;
    }
    return true;
}

int dump(const Arguments& args, Io& io) {
    QFile file(args.positional.first());
    if (!openFile(file, io)) {
        return ExitFailure;
    }
    TIsoReader reader(&file);
    if (!setEncoding(reader, args, io)) {
        return ExitUsage;
    }
    // One record object for the whole file: reading a record replaces everything of the one before.
    TMarc marc;
    while (reader.next(marc)) {
        io.out << catalix::marc::DumpRecordLines(marc);
    }
    return ExitOk;
}

int verify(const Arguments& args, Io& io) {
    QFile file(args.positional.first());
    if (!openFile(file, io)) {
        return ExitFailure;
    }
    TIsoReader reader(&file);
    if (!setEncoding(reader, args, io)) {
        return ExitUsage;
    }
    int number = 0;
    int withMessages = 0;
    TMarc marc;
    while (reader.next(marc)) {
        ++number;
        const catalix::marc::TMarcErrors errors = marc.VerifyMarc();
        if (errors.isEmpty()) {
            continue;
        }
        ++withMessages;
        io.out << "record " << number;
        if (!marc.MarcID().isEmpty()) {
            io.out << " (001 " << marc.MarcID() << ')';
        }
        io.out << '\n';
        for (const catalix::marc::TMarcError& error : errors) {
            io.out << "  " << error.Name << ' ' << error.Error << '\n';
        }
    }
    io.out << number << " records, " << withMessages << " with messages\n";
    return withMessages == 0 ? ExitOk : ExitFailure;
}

} // namespace

void registerMarcCommands(CommandRegistry& registry) {
    registry.add(Command{
        {QStringLiteral("marc"), QStringLiteral("dump")},
        QStringLiteral("marc dump [--encoding NAME] FILE    print ISO 2709 records as lines, as yaz-marcdump does"),
        {QStringLiteral("encoding")},
        {},
        1,
        1,
        dump});
    registry.add(Command{
        {QStringLiteral("marc"), QStringLiteral("verify")},
        QStringLiteral("marc verify [--encoding NAME] FILE  check ISO 2709 records against the CNMARC or USMARC table"),
        {QStringLiteral("encoding")},
        {},
        1,
        1,
        verify});
}

} // namespace lendora::ctl
