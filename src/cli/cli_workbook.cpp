/*
 * Gives the import commands the GUI's import path on the command line: a workbook is classified
 * and opened, then one sheet's chosen columns are marked and fed to the inserter, with every
 * refusal and the error log printed on stderr. The number helpers turn 1-based options into
 * 0-based positions.
 */
#include "cli_workbook.h"

#include "core/import/excel_import.h"
#include "core/import/import_request.h"

#include <QJsonArray>
#include <QJsonDocument>

std::unique_ptr<CWorkbook_Source> CliOpenWorkbook(const QString &path, CImport_Error_Log &log)
{
    switch (ClassifyImportFile(path)) {
    case EImport_File_Kind::Missing: CliErr(kMsgFileMissing); return nullptr;
    case EImport_File_Kind::Xls:
    case EImport_File_Kind::Xlsx: break;
    default: CliErr(kMsgSelectValidFile); return nullptr;
    }
    auto source = OpenWorkbookByMethods(path, log);
    if (!source)
        CliPrintLog(log);
    return source;
}

bool CliImportSheet(CWorkbook_Source &source, int sheet, const std::vector<int> &columns, CImport_Inserter &inserter,
                    CImport_Error_Log &log)
{
    // Only the upper bound is checked here; with three sheets, index 3 (the fourth sheet) is
    // refused.
    if (sheet >= source.SheetNames().size()) {
        CliErr(QStringLiteral("the workbook has %1 sheets").arg(source.SheetNames().size()));
        return false;
    }
    CSheet_Choice choice;
    choice.sheet = sheet;
    choice.sheetName = source.SheetNames().at(sheet);
    if (CResult r = source.Captions(sheet, choice.captions); !r.ok() || choice.captions.isEmpty()) {
        CliErr(r.ok() ? kMsgExcelSheetEmpty : source.Prefix() + kMsgFailedLoadSheet);
        return false;
    }
    choice.selected.assign(size_t(choice.captions.size()), false);
    // Columns past the sheet's last caption are dropped silently, and CheckColumnChoice judges
    // only what is left, so a list naming only such columns reaches it with nothing selected.
    for (const int c : columns) {
        if (c < choice.captions.size())
            choice.selected[size_t(c)] = true;
    }
    if (const QString refusal = CheckColumnChoice(choice.selected); !refusal.isEmpty()) {
        CliErr(refusal);
        return false;
    }
    const bool read = ImportSheetColumns(source, choice, inserter, log);
    CliPrintLog(log);
    return read;
}

std::optional<int> CliPosition(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are trimmed, so " 2" gives 1; "0" and negative numbers give nullopt.
    const int n = text.trimmed().toInt(&ok);
    if (!ok || n < 1)
        return std::nullopt;
    return n - 1;
}

std::optional<std::vector<int>> CliNumberList(const QString &text)
{
    std::vector<int> list;
    for (const QString &part : text.split(u',')) {
        const std::optional<int> n = CliPosition(part);
        if (!n)
            return std::nullopt;
        list.push_back(*n);
    }
    return list;
}

void CliPrintLog(const CImport_Error_Log &log)
{
    if (!log.IsEmpty())
        CliErr(log.Text().chopped(1));
}

QString CliJsonString(const QString &text)
{
    // Wrapping the text in a one-element array and writing it compactly yields ["..."]; dropping
    // the first and last characters leaves the quoted, escaped literal, so a"b becomes "a\"b".
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    return array.mid(1, array.size() - 2);
}
