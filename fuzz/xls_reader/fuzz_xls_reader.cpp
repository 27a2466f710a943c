// Any input gives sheets and cells or a typed error. The bytes are tried as a
// BIFF8 record stream (reaches the records, SST and CONTINUE handling) and as a
// compound file (reaches the container layer).
#include "core/workbook/biff_workbook.h"
#include "core/workbook/compound_file_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void ReadStream(QByteArrayView stream)
{
    CBiff_Workbook wb;
    if (!ParseBiffGlobals(stream, wb).ok())
        return;
    if (wb.sheetNames.size() != qsizetype(wb.sheetOffsets.size()))
        std::abort();
    for (int i = 0; i < wb.sheetNames.size() && i < 4; ++i) {
        std::vector<CSheet_Row> rows;
        ReadBiffSheet(stream, wb, i, rows);
        for (size_t r = 1; r < rows.size(); ++r) {
            if (rows[r].sheetRow <= rows[r - 1].sheetRow)
                std::abort(); // rows come in sheet order, once each
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    ReadStream(bytes);
    QByteArray stream;
    for (const char *name : {"Workbook", "Book"}) {
        if (ReadCompoundStreamFromMemory(bytes, QString::fromLatin1(name), 64 << 20, stream).ok()) {
            ReadStream(stream);
            break;
        }
    }
    return 0;
}
