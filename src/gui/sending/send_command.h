#pragma once

#include "gui/app/command_context.h"
#include "core/recipients/recipient_list.h"
#include "core/sending/device_check.h"
#include "core/sending/send_checks.h"
#include "core/sending/send_options.h"
#include "core/sending/send_run.h"
#include "gui/widgets/please_wait_dlg.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CDevice_Check_Runner;
class CSMS_Sending_Dlg;

// The Send command: checks the list, the composer and the options in the product's
// order, offers to apply the composer text, checks the devices on a worker behind
// the please-wait window, and runs the sending progress window with the options
// captured once at its start. A list whose last run of this session stopped with rows
// not sent asks first whether only those go, so that nobody gets a message twice
// by a second press.
class CSend_Command : public QObject
{
    Q_OBJECT
public:
    CSend_Command(const CCommand_Context &context, std::function<CSend_Options()> captureOptions, QObject *parent = nullptr);
    ~CSend_Command() override;

    // Where the sent items and templates go; tests and the front end may replace them.
    std::function<std::shared_ptr<CSent_Item_Sink>()> sentItemsSink;
    std::function<std::shared_ptr<CTemplate_Sink>()> templatesSink;
    // Devices that stand in for the published ones (simulated modems); null: the
    // devices of the captured options.
    std::function<std::vector<CRun_Device>()> devicesOverride;
    // Reloads the numbers of the exclusion lists in force into the session (the
    // lists may have changed outside the window since they were last read).
    std::function<void()> reloadExclusionNumbers;
    // The pacing of runs (tests pass a fast one).
    CPacing pacing = CPacing::Product();

    bool RunOpen() const { return runOpen; }
    CSMS_Sending_Dlg *ProgressWindow() const { return progress; }

    // The devices confirmed in this session: the wizard's, or their stand-ins.
    std::vector<CRun_Device> ConfirmedDevices() const;
    // Runs `rows` in the progress window until it closes; the run is recorded with
    // `definition`. Send and the resumption of an interrupted run both start here.
    void OpenProgressWindow(std::vector<CRun_Input_Row> rows, const CSend_Options &options,
                            const CRun_Definition &definition, const CExclusion_Numbers &exclusion);

signals:
    void runClosed();

public slots:
    // Starts a sending run over the list.
    void Run();

private:
    CSend_Request ReadRequest() const;
    bool ApplyComposerText(const QString &composer);
    bool AskForNonGsmCharacters();
    std::vector<CRun_Device> ChosenDevices(const CSend_Options &options) const;
    void OnDevicesChecked(const std::vector<CDevice_Check_Failure> &failures);
    bool AcceptCheckOutcome(const std::vector<CDevice_Check_Failure> &failures);
    std::vector<CRun_Input_Row> ListRows() const;
    bool AskAboutUnfinishedRun(qsizetype rowCount);

    // What the question about a stopped run over the same list decided: the run taken
    // over (0: none), and the rows to send when only its rows not sent go.
    struct CTake_Over
    {
        qint64 run = 0;
        bool restOnly = false;
        std::vector<CRun_Input_Row> rows;
    };

    CCommand_Context context;
    std::function<CSend_Options()> captureOptions; // reads the window's options once
    CDevice_Check_Runner *checker;
    QPointer<CPlease_Wait_Dlg> pleaseWait;
    CSMS_Sending_Dlg *progress = nullptr; // while the run's window is open
    CSend_Options pending; // the options of the run being prepared
    QString selectedText;  // the device selector's text at Send
    CTake_Over takeOver;   // of the run being prepared
    bool runOpen = false;
};
