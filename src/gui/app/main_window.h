#pragma once

#include "gui/app/busy_token.h"
#include "gui/app/main_form.h"
#include "core/recipients/recipient_rules.h"
#include "core/recipients/recipient_session.h"
#include "core/sending/send_options.h"

#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>

class CConnection_Wizard_Command;
class CExclusion_Wizard_Command;
class CExport_Command;
class CHelp_Commands;
class CImport_Command;
class CInterrupted_Run_Command;
class CPersonalised_Import_Command;
class CQuota_Command;
class CRecipient_Commands;
class CRecipient_Table_Model;
class CSend_Command;
class CSent_Items_Command;
class CTemplates_Command;
class QScrollArea;
class QTableView;

// The main window: it owns the recipients and the form, connects the form's
// controls to the commands of each area, and keeps what concerns the window as
// a whole (the device line and the wizard invitation, Reset, Exit, the keyboard,
// the fit to the screen).
class CZENQ_Bulk_SMSDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CZENQ_Bulk_SMSDlg(QWidget *parent = nullptr);
    ~CZENQ_Bulk_SMSDlg() override;

    QWidget *Control(int id) const { return form.Control(id); }
    CRecipient_Table_Model *Model() const { return model; }
    QTableView *ListView() const;
    CRecipient_Commands &RecipientCommands() const { return *recipients; }
    CSend_Command &SendCommand() const { return *send; }
    CConnection_Wizard_Command &WizardCommand() const { return *wizard; }
    // Offers a run that was interrupted (the program calls it once the window is up).
    CInterrupted_Run_Command &InterruptedRunCommand() const { return *interrupted; }
    CRecipient_Session &Session() { return session; }

    // What the commands read when they start.
    QString ComposerText() const;
    bool UnicodeEnabled() const;
    int MessageTypeIndex() const; // 0 "Notification", 1 "Standard SMS"
    CNumber_Checks NumberChecks() const;
    CSend_Options CaptureSendOptions() const;
    QString AppliedMessage() const { return session.appliedMessage; }
    const ImportCounters &Counters() const { return session.counters; }
    bool IsBusy() const { return busy.Busy(); }

    // The numbers of the exclusion lists in force (filled by the exclusion lists).
    void SetExclusionNumbers(const QStringList &numbers);
    // Fills the list with `count` generated numbers (demonstrations, benchmarks).
    void FillDemoRows(int count);
    // Outcome of the connection wizard's device list dialog.
    void ApplyWizardOutcome(bool accepted, const QStringList &devices, const QString &selectedText);

    // Fits the window, its frame included, inside a screen's available area:
    // scroll bars instead of a cut window. Applied again once the frame is known.
    void FitToScreen(const QRect &workArea);
    QSize DesignSize() const { return designSize; }

    // Window-wide commands.
    void OnReset();
    void OnExit();

signals:
    void exitConfirmed();
    void listWorkerFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void Initialise();
    void ConnectRecipientCommands();
    void ConnectAreaCommands();
    void ConnectDeviceLine();
    void ConnectOptions();
    void ConnectWindowCommands();
    void ShowWizardInvitation(bool show);
    QString StatusLineText() const;
    void RefreshComposerCounter();
    void ApplyFit();
    bool HandleListKey(QKeyEvent *key);

    CRecipient_Session session;
    CBusy_Token busy;
    CRecipient_Table_Model *model;
    CMain_Form form;
    QScrollArea *scroll = nullptr;
    CRecipient_Commands *recipients = nullptr;
    CConnection_Wizard_Command *wizard = nullptr;
    CSend_Command *send = nullptr;
    CInterrupted_Run_Command *interrupted = nullptr;
    CQuota_Command *quota = nullptr;
    CSent_Items_Command *sentItems = nullptr;
    CExclusion_Wizard_Command *exclusion = nullptr;
    CTemplates_Command *templates = nullptr;
    CImport_Command *import = nullptr;
    CPersonalised_Import_Command *personalisedImport = nullptr;
    CExport_Command *exporter = nullptr;
    CHelp_Commands *help = nullptr;

    QString composerText;
    QSize designSize;
    QRect fitArea;
    QSize fitFrame; // the window frame the last fit allowed for
    bool sendingRunActive = false;
};
