#pragma once

#include "gui/app/command_context.h"
#include "gui/import/import_list_job.h"
#include "core/import/import_error_log.h"
#include "core/import/import_request.h"

#include <QObject>

#include <memory>

class CWorkbook_Source;

// Load Contacts From File: text and spreadsheet files into the session's list.
// The file is read on a worker; the sheet dialog runs on the window's thread
// between opening the workbook and reading its rows.
class CImport_Command : public QObject
{
    Q_OBJECT
public:
    CImport_Command(const CCommand_Context &context, const CImport_Host &host, QObject *parent = nullptr);

public slots:
    // Starts the import.
    void Run();

signals:
    void Finished(); // every path of the import ends here

private:
    void ReadText(const CImport_Request &request);
    void OpenWorkbook(const CImport_Request &request);
    void ChooseAndRead(const CImport_Request &request, std::shared_ptr<CWorkbook_Source> source);
    void EndImport(const CImport_Request &request, qsizetype staged);

    CCommand_Context context;
    CImport_Host host;
    std::shared_ptr<CImport_Error_Log> log;
};
