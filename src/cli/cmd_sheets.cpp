// bulksms sheets: the sheet names of a workbook, as the sheet dialog lists them.

#include "cli_workbook.h"

namespace {

int RunSheets(const CCli_Command &self, const QStringList &args)
{
    if (args.size() != 1)
        return CliUsageError(self, QStringLiteral("one FILE expected"));
    CImport_Error_Log log;
    const auto source = CliOpenWorkbook(args.first(), log);
    if (!source)
        return 1;
    for (const QString &name : source->SheetNames())
        CliOut(name);
    return source->SheetNames().isEmpty() ? 1 : 0;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("sheets"), QStringLiteral("sheets FILE"),
    QStringLiteral("Lists the sheets of an .xls or .xlsx file, one name a line."), RunSheets}};

} // namespace
