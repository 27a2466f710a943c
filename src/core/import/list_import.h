#pragma once

#include "core/import/import_inserter.h"
#include "core/import/import_request.h"
#include "core/recipients/import_counters.h"
#include "core/recipients/recipient_list.h"

#include <QStringList>

// An import whose target is a one-column list of texts: the exclusion wizard's
// numbers and the template viewer's templates. The list's rows stand in the
// import's target, so the duplicate look-up sees them; the values the file adds
// come back in file order, to go on top of the list.
class CList_Import
{
public:
    // `lookup`: the texts the duplicate check compares with (the list's rows, or
    // their normalised form when the list keeps them as typed).
    CList_Import(const QStringList &lookup, const CImport_Request &request);
    CList_Import(const CList_Import &) = delete;
    CList_Import &operator=(const CList_Import &) = delete;

    const CImport_Request &Request() const { return request; }
    CImport_Inserter &Inserter() { return inserter; }
    const ImportCounters &Counters() const { return counters; }

    // The values the file added, in file order (ends the reading).
    QStringList Added();

private:
    CImport_Request request;
    CRecipient_List target;
    CExclusion_Numbers noExclusion;
    ImportCounters counters;
    CImport_Inserter inserter;
    qsizetype lookupRows;
};

// Which reader a request's file goes to. A request for Excel files only takes no
// text file: its file dialog never offers one.
EImport_File_Kind ClassifyRequestFile(const CImport_Request &request);

// The list after an import: the added values on top, in file order, then the rows
// that were there.
QStringList WithImported(const QStringList &added, const QStringList &rows);
