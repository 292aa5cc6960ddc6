// lendora-xlsread: reads one .xls workbook (BIFF5, Excel 95, or BIFF8, Excel 97 to 2003) and writes
// what it holds to standard output in the form lending/maintenance/xlsanswer.h describes. The desks
// run it as a child process, so that whatever a damaged file does to the reading ends this program,
// not the desk.
//
//   lendora-xlsread <file>            the sheet names
//   lendora-xlsread <file> <index>    the sheet names and the cells of that worksheet
//
// The reading itself is in biffreader.cpp.
#include "lending/maintenance/xlsanswer.h"
#include "lending/maintenance/xlsread/biffreader.h"

#include <QByteArray>
#include <QFile>

#include <cstdio>
#include <cstdlib>

// Under the sanitizers of the test builds: a child that ends at once leaves what Qt allocated for
// good, and a leak report would turn a good answer into a failed exit.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

// Everything at once, so that a refusal half-way leaves no answer.
bool send(const QByteArray& answer) {
    return std::fwrite(answer.constData(), 1, std::size_t(answer.size()), stdout) == std::size_t(answer.size()) &&
           std::fflush(stdout) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: lendora-xlsread <file.xls> [sheet index]\n", stderr);
        return lendora::maintenance::xlsanswer::Usage;
    }
    long sheet = -1;
    if (argc == 3) {
        char* end = nullptr;
        sheet = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || sheet < 0 || sheet > 65535) {
            return lendora::maintenance::xlsanswer::Usage;
        }
    }
    QByteArray answer;
    const int code = lendora::maintenance::xlsread::readWorkbook(QFile::decodeName(argv[1]), sheet, &answer);
    if (code != lendora::maintenance::xlsanswer::Ok) {
        return code;
    }
    return send(answer) ? code : lendora::maintenance::xlsanswer::Usage;
}
