// libFuzzer entry for the linkdata.ini reader: any bytes (UTF-8, GBK or neither) must load, and a
// value the desk writes into what it read must save and read back unchanged.
#include "core/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("linkdata.ini"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    }
    const QString section = QStringLiteral("system");
    const QString key = QStringLiteral("dbpath");
    const QString value = QStringLiteral("D:\\图书\\bookdata.dat");

    lendora::db::IniFile ini(path);
    check(ini.load());
    (void)ini.value(QStringLiteral("SYSTEM"), QStringLiteral(" Server "));
    ini.setValue(section, key, value);
    check(ini.value(section, key) == value);
    check(ini.save());

    lendora::db::IniFile again(path);
    check(again.load());
    check(again.value(section, key) == value);
    return 0;
}
