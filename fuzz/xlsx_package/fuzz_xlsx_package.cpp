// Any file gives sheets and rows or a typed error: never a crash, an overread, a
// hang or an allocation sized from a header. The bytes go through a file because
// the package reader opens paths, as the import does.
#include "core/import/workbook_source.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    char path[] = "/tmp/fuzz-xlsx-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return 0;
    const bool written = write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        const auto opened = OpenXlsxSource(QString::fromLatin1(path));
        const auto &source = opened.value;
        if (!source && (opened.ok() || opened.result.text.isEmpty()))
            std::abort(); // a failure always says why
        for (int sheet = 0; source && sheet < source->SheetNames().size() && sheet < 4; ++sheet) {
            QStringList captions;
            source->Captions(sheet, captions);
            int columns = 0, rows = 0;
            source->ReadRecords(sheet, [](CSheet_Row &&row) { return row.sheetRow >= 0; }, columns, rows);
            if (columns < 0 || columns > kSheetMaxColumns || rows < 0 || rows > kSheetMaxRows)
                std::abort();
        }
    }
    unlink(path);
    return 0;
}
