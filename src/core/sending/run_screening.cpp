/*
 * Decides, per row, whether a run leaves it out. The constructor precomputes, for every row index,
 * the index of the first row with the same case-folded number. Screen checks the exclusion
 * callback first, then compares against that table.
 */
#include "core/sending/run_screening.h"

#include <QHash>

CRun_Screening::CRun_Screening(const CSend_Options &options, std::function<bool(const QString &number)> isExcluded,
                               const std::vector<CProgress_Row> &rows)
    : useExclusion_(options.useExclusion), skipDuplicates_(options.skipDuplicates), isExcluded_(std::move(isExcluded))
{
    firstRowOfNumber_.reserve(rows.size());
    QHash<QString, int> firstRow;
    firstRow.reserve(qsizetype(rows.size()));
    for (int index = 0; index < int(rows.size()); ++index) {
        // Case folding makes numbers that differ only in letter case duplicates. Example: numbers
        // "a1", "b2", "A1" give firstRowOfNumber_ 0, 1, 0.
        const QString key = rows[size_t(index)].number.toCaseFolded();
        const auto known = firstRow.constFind(key);
        if (known == firstRow.constEnd()) {
            firstRow.insert(key, index);
            firstRowOfNumber_.push_back(index);
        } else {
            firstRowOfNumber_.push_back(known.value());
        }
    }
}

std::optional<ERow_State> CRun_Screening::Screen(int row, const QString &number) const
{
    if (useExclusion_ && isExcluded_ && isExcluded_(number))
        return ERow_State::Excluded;
    if (skipDuplicates_ && firstRowOfNumber_[size_t(row)] != row)
        return ERow_State::Skipped;
    return std::nullopt;
}
