/*
 * Reads the selected columns of one sheet into the inserter, and settles the error log after a
 * sheet read for this import and the personalised one alike.
 */
#include "core/import/excel_import.h"

bool SettleSheetRead(const CWorkbook_Source &source, const CResult &read, bool cancelled,
                     CImport_Error_Log &log)
{
    // The cancel is checked before the result, so a cancel that also made the read fail leaves an
    // empty log rather than an error.
    if (cancelled) {
        log.Clear();
        return false;
    }
    if (!read.ok()) {
        // The ODBC method gets the connection text and every other method the sheet text, both
        // behind the method's prefix.
        log.Append(source.Prefix() + (source.Method() == u"ODBC" ? kMsgFailedOpenFromConnection : kMsgFailedLoadSheet));
        return false;
    }
    log.Clear();
    return true;
}

bool ImportSheetColumns(CWorkbook_Source &source, const CSheet_Choice &choice, CImport_Inserter &inserter,
                        CImport_Error_Log &log, const std::atomic_bool *cancel)
{
    bool cancelled = false;
    int columns = 0, rows = 0;
    const CResult r = source.ReadRecords(choice.sheet, [&](CSheet_Row &&row) {
        if (cancel && cancel->load()) {
            cancelled = true;
            return false;
        }
        // Only the cells that exist: a missing cell is empty, and an empty text is
        // refused without being counted.
        for (const auto &[column, text] : row.cells) {
            // Unselected columns and columns past the choice's flags are skipped by IsSelected.
            if (choice.IsSelected(column))
                inserter.Offer(text.trimmed());
        }
        return true;
    }, columns, rows);
    return SettleSheetRead(source, r, cancelled, log);
}

QString CheckColumnChoice(const std::vector<bool> &selected)
{
    // An empty list means the sheet had no columns and gets the combined text; a single selected
    // flag is enough to pass.
    if (selected.empty())
        return kMsgNoColumnOrNoneSelected;
    for (bool s : selected) {
        if (s)
            return {};
    }
    return kMsgNoColumnSelected;
}
