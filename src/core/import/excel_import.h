#pragma once

#include "core/import/import_inserter.h"
#include "core/import/workbook_source.h"

#include <atomic>
#include <vector>

// The sheet dialog's choice: the sheet (0-based position) and a selected flag per
// column in sheet order.
struct CSheet_Choice
{
    int sheet = 0;
    QString sheetName;
    QStringList captions;
    std::vector<bool> selected;
    bool IsSelected(int column) const { return column >= 0 && size_t(column) < selected.size() && selected[size_t(column)]; }
};

// Settles the log after a sheet was read: a cancel clears it (no report after a
// cancel), a failed read names the method's error, a good read drops the notes of the
// methods tried before. True for a good read.
bool SettleSheetRead(const CWorkbook_Source &source, const CResult &read, bool cancelled,
                     CImport_Error_Log &log);

// Reads the chosen columns of the chosen sheet row by row (in each row the
// selected columns in order) into the inserter, every cell trimmed. A finished
// reading empties the log; a failed one logs under the method's prefix; a cancel
// clears the log. Returns false when the reading failed or was cancelled.
bool ImportSheetColumns(CWorkbook_Source &source, const CSheet_Choice &choice, CImport_Inserter &inserter,
                        CImport_Error_Log &log, const std::atomic_bool *cancel = nullptr);

// The sheet dialog's checks on OK; empty when the choice may be taken.
QString CheckColumnChoice(const std::vector<bool> &selected);
inline const QString kMsgNoColumnOrNoneSelected = QStringLiteral("There is no column.\n\nOR\n\nNo column is selected.");
inline const QString kMsgNoColumnSelected = QStringLiteral("No column is selected.");
inline const QString kSheetDialogTitle = QStringLiteral("Select Excel Sheet To Open");
