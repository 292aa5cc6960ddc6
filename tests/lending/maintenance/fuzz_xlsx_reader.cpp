// libFuzzer entry for the .xlsx reader. The first byte picks what the rest is:
// - even: the whole file, zip container and all (reaches the archive and its refusals);
// - odd: the parts of a workbook separated by bytes 0xFF (worksheet, shared strings, styles, workbook
//   directory), packed here into a stored zip, so the mutations reach the XML readers and the
//   worksheet scanner instead of dying on a broken checksum.
#include "fuzz_workbook_common.h"

#include <QByteArray>
#include <QList>

#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const char* const kRels = "<?xml version=\"1.0\"?><Relationships "
                          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                          "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
const char* const kWorkbook = "<?xml version=\"1.0\"?><workbook><sheets>"
                              "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// The bytes stay in the caller's hands until the archive is closed; libzip reads them then.
bool addPart(zip_t* archive, const char* name, const QByteArray& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0);
    if (source == nullptr) {
        return false;
    }
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        return false;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    return true;
}

void packParts(const QString& path, const QByteArray& input) {
    QList<QByteArray> parts = input.split('\xFF');
    parts.resize(4);
    if (parts[3].isEmpty()) {
        parts[3] = kWorkbook;
    }
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        std::abort();
    }
    const QByteArray rels(kRels);
    const bool added = addPart(archive, "xl/worksheets/sheet1.xml", parts[0]) &&
                       addPart(archive, "xl/sharedStrings.xml", parts[1]) &&
                       addPart(archive, "xl/styles.xml", parts[2]) && addPart(archive, "xl/workbook.xml", parts[3]) &&
                       addPart(archive, "xl/_rels/workbook.xml.rels", rels);
    if (!added || zip_close(archive) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const QString path = fuzzworkbook::scratch().filePath(QStringLiteral("input.xlsx"));
    const auto* bytes = reinterpret_cast<const char*>(data) + 1;
    const auto length = static_cast<qsizetype>(size - 1);
    if ((data[0] & 1) == 0) {
        fuzzworkbook::writeFile(path, bytes, length);
    } else {
        packParts(path, QByteArray(bytes, length));
    }
    fuzzworkbook::readAll(path);
    return 0;
}
