#pragma once

#include "core/sending/send_run.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class CExport_Flow;
class CProgress_Table_Model;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTableWidget;
class QTimer;

// Controls of the sending progress window (dialog 268), as "controlId" properties.
namespace progress_ctl {
inline constexpr int kList = 1209;
inline constexpr int kRowsBar = 1046;
inline constexpr int kActivityBar = 1047;
inline constexpr int kState = 1018;
inline constexpr int kTotals = 1210;
inline constexpr int kPause = 1147;
inline constexpr int kNotice = 1019;
inline constexpr int kStopClose = 1133;
inline constexpr int kExport = 1211;
inline constexpr int kHelp = 1029;
inline constexpr int kDevices = 1212; // sent, failed and unconfirmed per device
} // namespace progress_ctl

inline const QString kSendingCaption = QStringLiteral("Sending Messages, Please wait...");
inline const QString kFinishedCaption = QStringLiteral("Sending Process, Finished.");
inline const QString kStatePopulating = QStringLiteral("Populating Phone Numbers and Messages List.");
inline const QString kStateSending = QStringLiteral("Sending Messages, Please wait...");
inline const QString kStateFinished = QStringLiteral("Finish.");
// A run the user stopped ends in these instead of the finished texts: the rows not
// sent are "Stopped", and the bars keep what was done.
inline const QString kStoppedCaption = QStringLiteral("Sending Process, Stopped.");
inline const QString kStateStopped = QStringLiteral("Stopped.");

struct CProgress_Dlg_Options
{
    bool retryOn = false; // the retry option: the column widths follow it
    int closeWaitMs = 5000; // after the finish, before a requested close
    int activityMs = 50;    // the activity timer (1010)
    // Hands the rows to the export (the status choice, then the window's export flow);
    // null: Export only shows.
    std::function<void(CExport_Flow &flow, const CSend_Run &run)> exportRows;
};

// The sending progress window: it owns the run, shows the rows and the run's state
// on its 50 ms timer, and never blocks on the engine. Stop asks, then stops the run
// cooperatively; the window shows the finished state once the run has finished.
class CSMS_Sending_Dlg : public QDialog
{
    Q_OBJECT
public:
    CSMS_Sending_Dlg(QWidget *parent, CRun_Setup setup, CProgress_Dlg_Options options = {});
    ~CSMS_Sending_Dlg() override; // stops the run and joins every thread

    CSend_Run &Run() { return *run; }
    bool IsFinishedShown() const { return finishedShown; }
    // The please-wait window shown while a stopped run winds down; null otherwise.
    CPlease_Wait_Dlg *PleaseWait() const { return pleaseWait; }
    QWidget *Control(int id) const;
    CProgress_Table_Model *Model() const { return model; }

    // "Stop" while running (asks first), "Close" once finished.
    void StopOrClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape is ignored

private:
    bool ExportRunning() const;
    void Build();
    QWidget *BuildList();
    QWidget *BuildDeviceCounts();
    void OnTick();
    void ShowDeviceCounts();
    void BeginStop();
    void ShowPause(const CRun_Status &status);
    void ShowFinished();
    bool AskStop();

    const bool deliveryShown; // the run asks for delivery reports: the Delivery column
    std::unique_ptr<CSend_Run> run;
    CProgress_Dlg_Options options;
    CProgress_Table_Model *model = nullptr;
    QTableView *list = nullptr;
    QProgressBar *rowsBar = nullptr;
    QProgressBar *activityBar = nullptr;
    QLabel *stateLabel = nullptr;
    QLabel *totalsLabel = nullptr;
    QLabel *rateLabel = nullptr;
    QLabel *pauseLabel = nullptr;
    QLabel *noticeLabel = nullptr;
    QPushButton *stopButton = nullptr;
    QPushButton *exportButton = nullptr;
    QTableWidget *deviceCounts = nullptr;
    QTimer *activity = nullptr;
    QPointer<CPlease_Wait_Dlg> pleaseWait;
    CExport_Flow *exportFlow; // the window waits for its export before it closes
    bool finishedShown = false;
    bool closeRequested = false;
    bool closing = false;
};
