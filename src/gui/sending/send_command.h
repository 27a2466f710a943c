#pragma once

#include "app/command_context.h"
#include "sending/device_check.h"
#include "sending/send_checks.h"
#include "sending/send_options.h"
#include "sending/send_run.h"
#include "widgets/please_wait_dlg.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CDevice_Check_Runner;
class CSMS_Sending_Dlg;

// The Send command: checks the list, the composer and the options in the product's
// order, offers to apply the composer text, checks the devices on a worker behind
// the please-wait window, and runs the sending progress window with the options
// captured once at its start.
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
    void OpenProgressWindow();

    CCommand_Context context;
    std::function<CSend_Options()> captureOptions; // reads the window's options once
    CDevice_Check_Runner *checker;
    QPointer<CPlease_Wait_Dlg> pleaseWait;
    CSMS_Sending_Dlg *progress = nullptr; // while the run's window is open
    CSend_Options pending; // the options of the run being prepared
    QString selectedText;  // the device selector's text at Send
    bool runOpen = false;
};
