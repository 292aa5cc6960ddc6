// libFuzzer entry for the desk's side of the .xls reader child: whatever the child writes, decoding
// it refuses or gives rows in order, each ending in a value, without reading past the answer. The
// child itself is fuzzed through fuzz_xls_reader.
#include "lending/maintenance/xlsanswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lendora::maintenance;
    for (const CellValues values : {CellValues::Import, CellValues::Exact}) {
        xlsanswer::Answer answer;
        if (!xlsanswer::decode(QByteArrayView(data, static_cast<qsizetype>(size)), &answer, values)) {
            return 0;
        }
        if (!answer.hasSheet && !answer.rows.isEmpty()) {
            std::abort();
        }
        int last = 0;
        for (const SheetRow& row : answer.rows) {
            if (row.sheetRow <= last || row.cells.isEmpty() || row.cells.constLast().isEmpty()) {
                std::abort();
            }
            last = row.sheetRow;
        }
    }
    return 0;
}
