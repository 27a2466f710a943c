#pragma once

#include "core/runs/run_store.h"

#include <QDialog>

#include <functional>
#include <vector>

class QLabel;
class QStandardItemModel;
class QTableView;

// Controls of the Replies window, as "controlId" properties.
namespace replies_ctl {
inline constexpr int kList = 1003;
inline constexpr int kTotal = 1102;
inline constexpr int kRefresh = 1324;
inline constexpr int kExport = 1143;
inline constexpr int kClose = 2;
} // namespace replies_ctl

// The columns of the reply list, in their order; the export writes the same.
enum EReply_Column { kReplyReceived, kReplyDevice, kReplySender, kReplyMessage, kReplyRun, kReplyRow, kReplyOptOut,
                     kReplyColumnCount };

QStringList ReplyColumnHeaders();
// The cells of one reply as the list shows them: the row is counted from 1, as the
// progress list and the command line count it; a reply that answers no run has
// empty Run and Row cells.
QStringList ReplyCells(const CReply_Record &reply);

// "Replies": the messages that came back to the devices, newest first, read from the
// run database when the window opens and on Refresh; Export writes the list as shown.
class CReplies_Dlg : public QDialog
{
    Q_OBJECT
public:
    struct CContext
    {
        // Reads every stored reply, newest first.
        std::function<CResult_Of<std::vector<CReply_Record>>()> load;
        // Writes the list (the export windows); returns when the export has ended.
        std::function<void(QWidget *owner, const std::vector<CReply_Record> &)> exportReplies;
    };

    CReplies_Dlg(QWidget *parent, CContext context);

    QTableView *List() const { return view; }
    const std::vector<CReply_Record> &Replies() const { return replies; }

    void Refresh();
    void Export();

private:
    CContext context;
    std::vector<CReply_Record> replies;
    QStandardItemModel *model;
    QTableView *view;
    QLabel *total;
};

// The reply list's export job: its seven columns, every reply, .xlsx or .xls.
struct CExport_Job;
CExport_Job ReplyListExportJob(const std::vector<CReply_Record> &replies);

// The main window's "Replies": opens the window over the program's run database.
void OpenRepliesWindow(QWidget *parent);
