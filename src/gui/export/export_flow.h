#pragma once

#include "core/export/export_filter.h"
#include "core/export/export_member.h"
#include "core/export/export_outcome.h"
#include "core/export/export_table.h"
#include "gui/widgets/background_job.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <vector>

class CRecipient_List;
class QWidget;

// The save-file dialog of the exports (asks before overwriting). Tests install a
// hook that chooses instead.
struct CExport_Save_Choice
{
    QString path;
    EExport_Format format = EExport_Format::Xlsx;
};

class CExport_Save_Dialog
{
public:
    using Hook = std::function<std::optional<CExport_Save_Choice>(const std::vector<EExport_Format> &)>;
    static std::optional<CExport_Save_Choice> Ask(QWidget *parent, const std::vector<EExport_Format> &formats);
    static void SetHook(Hook hook);
};

// What one export writes: the member, the formats its save dialog offers, the rows
// (a snapshot taken on the window's thread) and the filter its option windows chose.
struct CExport_Job
{
    EExport_Member member = EExport_Member::RecipientList;
    std::vector<EExport_Format> formats;
    CExport_Table table;
    CExport_Filter filter;
    // A list of the program's own (no member of the product's lists): its header row
    // and notice. It is written by the workbook writers only, so `formats` may hold
    // .xlsx and .xls alone.
    std::optional<CExport_Member_Info> ownList;
};

// An own list (CExport_Job::ownList) written by the workbook writers through the
// target's temporary file, as RunExport writes the product's lists.
CResult_Of<CExport_Outcome> RunOwnListExport(EExport_Format format, const QString &path, const CExport_Table &table,
                                             const CExport_Member_Info &info);

// The recipient list's export job: Number and Message, every row, .xlsx or .xls.
CExport_Job RecipientListExportJob(const CRecipient_List &list);

// One export from the save dialog to the notice: the extension rule, the capacity
// question, then the writer on a worker thread while the window is disabled under
// the please-wait window; an error box or the saved-file notice at the end.
class CExport_Flow : public QObject
{
    Q_OBJECT
public:
    explicit CExport_Flow(QWidget *window);

    bool Running() const { return running; }
    // The window the flow disables and asks over.
    QWidget *Window() const;
    // Returns false when nothing was started (cancelled, refused or running already).
    bool Start(CExport_Job job);
    // One export over `owner` that returns when it has ended: for the windows whose
    // export command answers only then (a modal wait, the owner disabled meanwhile).
    static void RunModal(QWidget *owner, CExport_Job job);
    // The job of the running export (null when none runs), for the owner's busy token.
    CBackground_Job *Job() const { return runningJob; }
    // Pauses of the product (the reports' wait); tests pass zero.
    void SetReportWaitMs(int ms) { reportWaitMs = ms; }

signals:
    void finished(const CResult_Of<CExport_Outcome> &result);

private:
    void Finish(const CResult_Of<CExport_Outcome> &result);

    QPointer<QWidget> window;
    bool running = false;
    QPointer<CBackground_Job> runningJob;
    int reportWaitMs;
};
