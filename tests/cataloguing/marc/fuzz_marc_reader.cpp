// libFuzzer entry for the ISO 2709 reader: any bytes, split into records as lendoractl does, must
// read without crashing, and what reads must write and read again.
#include "cataloguing/marc/marcdump.h"
#include "cataloguing/marc/tmarc.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace catalix::marc;
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The text form of each record, as the desk's lookups hand records on.
    TIsoReader textReader(bytes);
    QString text;
    TMarcCode unit = TcUnicode;
    while (textReader.next(&text, &unit)) {
        TMarc marc;
        marc.SetMarcCode(unit);
        marc.SetMarc(text);
        (void)DumpRecordLines(marc);
    }
    // The records as lendoractl reads a file.
    TIsoReader reader(bytes);
    TMarc marc;
    while (reader.next(marc)) {
        (void)DumpRecordLines(marc);
        (void)marc.Marc();
        (void)marc.Address();
        (void)marc.DataArea();
        (void)marc.VerifyMarc();
        marc.ChangeMarcCategory(mcUSMarc);
        const QString written = marc.WriteIso2709();
        if (!written.isEmpty()) {
            TMarc again;
            again.SetMarc(written);
            if (again.FieldsCount() != marc.FieldsCount()) {
                __builtin_trap();
            }
        }
    }
    return 0;
}
