#pragma once

#include "core/import/import_request.h"

#include <QStringList>

class QWidget;

// What a list import brought: the file (empty when the dialog was cancelled) and
// the values it added, in file order, for the top of the list.
struct CList_Import_Outcome
{
    QString path;
    QStringList added;
};

// The file import of a window whose list is one column of texts (the exclusion
// wizard's numbers, the template viewer's templates), through the machine of "Load
// Contacts From File": the file dialog unless `request.path` is given, the reader
// on a worker while the owner is disabled under the please-wait window showing
// `waitText`, the sheet dialog for Excel files, and the end-of-import report when
// nothing was added. Returns when the import has ended; the window's events are
// handled meanwhile. `lookup`: the texts the duplicate check compares with.
CList_Import_Outcome RunListImport(QWidget *owner, CImport_Request request, const QStringList &lookup,
                                   const QString &waitText);
