#pragma once

#include "core/sending/progress_row.h"
#include "core/sending/send_options.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// Which rows of a run never go to a modem: with "Use Exclusion Rules" an excluded
// number (an exact look-up), then with "Skip Duplicate Numbers" a later row with the
// number of an earlier one (case-insensitive). A row is screened when a device takes
// it, so a resumed run screens again by the same options.
class CRun_Screening
{
public:
    // `isExcluded` null: nothing is excluded.
    CRun_Screening(const CSend_Options &options, std::function<bool(const QString &number)> isExcluded,
                   const std::vector<CProgress_Row> &rows);

    // Excluded or Skipped; nothing when the row goes out.
    std::optional<ERow_State> Screen(int row, const QString &number) const;

private:
    bool useExclusion_ = false;
    bool skipDuplicates_ = false;
    std::function<bool(const QString &number)> isExcluded_;
    std::vector<int> firstRowOfNumber_; // per row: the first row with its number
};
