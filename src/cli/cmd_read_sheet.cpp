// bulksms read-sheet: the rows of one sheet exactly as the import's reader yields them.

#include "cli_workbook.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString Json(const QJsonArray &a) { return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact)); }

int RunReadSheet(const CCli_Command &self, const QStringList &args)
{
    const CCli_Options options(args, {QStringLiteral("sheet")}, {QStringLiteral("header")});
    if (!options.ok())
        return CliUsageError(self, options.error());
    if (options.positional().size() != 1)
        return CliUsageError(self, QStringLiteral("one FILE expected"));
    const std::optional<int> sheet =
        options.has(QStringLiteral("sheet")) ? CliPosition(options.value(QStringLiteral("sheet"))) : 0;
    if (!sheet)
        return CliUsageError(self, QStringLiteral("--sheet takes a number from 1"));
    CImport_Error_Log log;
    const auto source = CliOpenWorkbook(options.positional().first(), log);
    if (!source)
        return 1;
    if (*sheet >= source->SheetNames().size()) {
        CliErr(QStringLiteral("the workbook has %1 sheets").arg(source->SheetNames().size()));
        return 1;
    }
    QStringList captions;
    if (CResult r = source->Captions(*sheet, captions); !r.ok()) {
        CliErr(source->Prefix() + kMsgFailedLoadSheet + u' ' + r.text);
        return 1;
    }
    // One pass for the shape (a sheet may lack or understate its dimension),
    // one to print.
    int columns = 0, rows = 0;
    const auto skip = [](CSheet_Row &&) { return true; };
    if (CResult r = source->ReadRecords(*sheet, skip, columns, rows); !r.ok()) {
        CliErr(source->Prefix() + kMsgFailedLoadSheet + u' ' + r.text);
        return 1;
    }
    CliOut(QStringLiteral("{\"method\":%1,\"rows\":%2,\"columns\":%3,\"captions\":%4}")
               .arg(CliJsonString(source->Method()))
               .arg(rows)
               .arg(columns)
               .arg(Json(QJsonArray::fromStringList(ColumnListCaptions(captions)))));
    if (options.has(QStringLiteral("header")))
        return 0;
    // Each row up to its last cell: the cells after it are empty, and a stated
    // dimension of every column must not make a million empty rows 16,384 cells wide.
    source->ReadRecords(*sheet, [](CSheet_Row &&row) {
        QJsonArray cells;
        for (int c = 0; c < row.Width(); ++c)
            cells.append(row.Cell(c));
        CliOut(Json(cells));
        return true;
    }, columns, rows);
    return 0;
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("read-sheet"), QStringLiteral("read-sheet FILE [--sheet N] [--header]"),
    QStringLiteral("Prints a JSON line with the method, rows, columns and captions of a sheet, then one JSON "
                   "array of cell texts per row as the reader yields them, up to the row's last cell (--header: the first line "
                   "only)."),
    RunReadSheet}};

} // namespace
