#pragma once

// Helpers the import commands share: opening a workbook the way the import does,
// and 1-based number lists.

#include "cli_command.h"

#include "core/import/import_error_log.h"
#include "core/import/import_inserter.h"
#include "core/import/workbook_source.h"

#include <memory>
#include <optional>
#include <vector>

// Opens an .xls or .xlsx file through the methods in their order; on failure
// prints the error log (or the refusal) on stderr and returns null.
std::unique_ptr<CWorkbook_Source> CliOpenWorkbook(const QString &path, CImport_Error_Log &log);

// The sheet dialog's choice given as options: reads the chosen columns (0-based) of
// the chosen sheet (0-based) into the inserter. False, with the reason on stderr,
// when the choice is refused or the sheet could not be read. The log (which may
// already hold the opening's notes) is printed once the sheet has been read.
bool CliImportSheet(CWorkbook_Source &source, int sheet, const std::vector<int> &columns, CImport_Inserter &inserter,
                    CImport_Error_Log &log);

// "1,3" as 0-based positions; nullopt when an entry is not a positive number.
std::optional<std::vector<int>> CliNumberList(const QString &text);
// One positive 1-based number as 0-based; nullopt when it is not one.
std::optional<int> CliPosition(const QString &text);

// Prints the log on stderr when it holds anything.
void CliPrintLog(const CImport_Error_Log &log);

// A JSON string literal (quoted and escaped), for objects whose keys keep their order.
QString CliJsonString(const QString &text);
