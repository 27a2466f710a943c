#include "core/import/list_import.h"

CList_Import::CList_Import(const QStringList &lookup, const CImport_Request &request)
    : request(request), inserter(target, this->request, noExclusion, counters), lookupRows(lookup.size())
{
    target.Reserve(lookup.size());
    // Inserting at the top, from the bottom row up, keeps the list's order.
    for (auto it = lookup.crbegin(); it != lookup.crend(); ++it)
        target.InsertRow(0, CRecipient_Row{*it, {}});
}

QStringList CList_Import::Added()
{
    target.CommitStaged(); // the staged block lands on top, in file order
    QStringList added;
    const qsizetype count = target.RowCount() - lookupRows;
    added.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        added << target.Number(i);
    return added;
}

EImport_File_Kind ClassifyRequestFile(const CImport_Request &request)
{
    const EImport_File_Kind kind = ClassifyImportFile(request.path);
    if (request.excelOnly && kind == EImport_File_Kind::Text)
        return EImport_File_Kind::Invalid;
    return kind;
}

QStringList WithImported(const QStringList &added, const QStringList &rows)
{
    QStringList list;
    list.reserve(added.size() + rows.size());
    list << added << rows;
    return list;
}
