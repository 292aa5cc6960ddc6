// libFuzzer entry for the .xls reader: any bytes, written to a file as the import would find it,
// must open or be refused with a message, and every worksheet must read to its end. The reading runs
// in the reader child, so a fault there ends the child and is an ordinary refusal here; what this
// catches are faults in running the child and decoding its answer. Run the child itself under the
// sanitizers on the same seeds to catch its own faults.
#include "fuzz_workbook_common.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = fuzzworkbook::scratch().filePath(QStringLiteral("input.xls"));
    fuzzworkbook::writeFile(path, reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    fuzzworkbook::readAll(path);
    return 0;
}
