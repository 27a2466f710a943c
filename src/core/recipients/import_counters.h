#pragma once

#include <QtGlobal>

// What an import run (text file, Excel file, manual paste, dynamic messages) reports
// in its summary. Every import starts from zero; adding single numbers with "Add"
// keeps counting without a reset.
struct ImportCounters
{
    quint32 totalReadable = 0;
    quint32 validNumbers = 0;
    quint32 skippedDuplicates = 0;
    quint32 excludedNumbers = 0;

    void Reset() { *this = ImportCounters{}; }
    bool operator==(const ImportCounters &) const = default;
};
