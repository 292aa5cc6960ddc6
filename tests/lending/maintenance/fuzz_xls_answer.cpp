// libFuzzer entry for the desk's side of the .xls reader child: whatever the child writes, decoding
// it refuses or gives a sheet whose every row has the header's width, without reading past the
// answer. The child itself (FreeXL) is fuzzed through fuzz_xls_reader.
#include "lending/maintenance/xlsanswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lendora::maintenance;
    xlsanswer::Answer answer;
    if (!xlsanswer::decode(QByteArrayView(data, static_cast<qsizetype>(size)), &answer)) {
        return 0;
    }
    if (!answer.hasSheet && (!answer.header.isEmpty() || !answer.rows.isEmpty())) {
        std::abort();
    }
    for (const SheetRow& row : answer.rows) {
        if (row.cells.size() != answer.header.size()) {
            std::abort();
        }
    }
    return 0;
}
