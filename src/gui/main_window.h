#pragma once

#include "recipients/import_counters.h"
#include "recipients/recipient_list.h"
#include "recipients/recipient_rules.h"

#include <QHash>
#include <QPointer>
#include <QThread>
#include <QSize>
#include <QWidget>

#include <functional>

class CLimited_Text_Edit;
class CLink_Label;
class CPlease_Wait_Dlg;
class CRecipient_Table_Model;
class CWizard_Invitation;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QThread;

// The main window: recipient list and number entry, composer, device line,
// sending options and the commands that open the other windows. Every control
// carries its numeric id in the property "controlId".
class CZENQ_Bulk_SMSDlg : public QWidget
{
    Q_OBJECT
public:
    explicit CZENQ_Bulk_SMSDlg(QWidget *parent = nullptr);
    ~CZENQ_Bulk_SMSDlg() override;

    static inline const QString kDeviceWord = QStringLiteral("USB Modem");

    QWidget *Control(int id) const { return controls.value(id); }
    CRecipient_Table_Model *Model() const { return model; }
    QTableView *ListView() const { return list; }

    // What the send path reads at the start of a command.
    QString ComposerText() const;
    bool UnicodeEnabled() const;
    int MessageTypeIndex() const; // 0 "Notification", 1 "Standard SMS"
    CNumber_Checks NumberChecks() const;
    QString AppliedMessage() const { return appliedMessage; }
    const ImportCounters &Counters() const { return counters; }
    bool IsBusy() const { return busyOperation != nullptr; }

    // The numbers of the exclusion lists in force (filled by the exclusion lists).
    void SetExclusionNumbers(const QStringList &numbers);
    // Fills the list with `count` generated numbers (demonstrations, benchmarks).
    void FillDemoRows(int count);
    // Outcome of the connection wizard's device list dialog.
    void ApplyWizardOutcome(bool accepted, const QStringList &devices, const QString &selectedText);

    // Fits the window to a screen work area: scroll bars instead of a cut window.
    void FitToScreen(const QRect &workArea);
    QSize DesignSize() const { return designSize; }

    // Commands.
    void OnAdd();
    void OnClearSelected();
    void OnClearAll();
    void OnPasteManually();
    void OnApplyMessage();
    void OnUpdateSelected();
    void OnEditRow();
    void OnReset();
    void OnExit();
    void OnAbout();
    void OnHelpManual();
    void OnSupport();

    // Shared steps of the commands that fill the list from outside.
    bool GuardPendingNumber();
    bool AskReplaceOrAppend(); // false: the command stops
    void UpdateTotalNumbersLabel();

signals:
    void exitConfirmed();
    // A command whose window belongs to another area; nothing answers it yet.
    void laterCommand(int controlId);
    void listWorkerFinished();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    template <class W> W *Tag(W *widget, int id);
    QWidget *BuildContent();
    QWidget *BuildRecipientSide();
    QWidget *BuildComposerSide();
    QWidget *BuildOptionsGroup();
    QWidget *BuildCommandBar();
    void BuildHiddenControls(QWidget *content);
    void Initialise();
    void ConnectOptions();
    void ShowWizardInvitation(bool show);
    QString StatusLineText() const;
    void RefreshComposerCounter();
    void SelectionMarkRow(int row);
    CRow_Mask CurrentSelectionMask() const;

    // Runs a list job on a worker over a copy of the rows, with the please-wait
    // window over `waitOwner` and this window disabled; the result replaces the rows.
    void RunListJob(QWidget *waitOwner, std::function<void(CRecipient_List &)> job, bool rowsChange,
                    std::function<void()> after);

    QHash<int, QWidget *> controls;
    CRecipient_Table_Model *model;
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QTableView *list = nullptr;
    QLineEdit *numberEntry = nullptr;
    CLimited_Text_Edit *composer = nullptr;
    QLabel *counter = nullptr;
    QLabel *totalNumbers = nullptr;
    QComboBox *messageType = nullptr;
    QComboBox *deviceList = nullptr;
    QComboBox *deviceMirror = nullptr;
    QComboBox *pauseCount = nullptr;
    QComboBox *pauseDuration = nullptr;
    QComboBox *retryCount = nullptr;
    QCheckBox *unicodeSwitch = nullptr;
    QCheckBox *skipDuplicates = nullptr;
    QCheckBox *quotaSwitch = nullptr;
    QCheckBox *delayedDelivery = nullptr;
    QCheckBox *retry = nullptr;
    QCheckBox *useExclusion = nullptr;
    QCheckBox *saveSentItems = nullptr;
    QCheckBox *saveTemplates = nullptr;
    QPushButton *wizardButton = nullptr;
    CWizard_Invitation *invitation = nullptr;
    CLink_Label *statusLine = nullptr;
    CLink_Label *selectedDeviceCaption = nullptr;
    CLink_Label *selectedDeviceText = nullptr;
    CLink_Label *quotaLink = nullptr;

    QString composerText;
    QString appliedMessage;
    QString selectedDevice;
    ImportCounters counters;
    CExclusion_Numbers exclusionNumbers;
    QPointer<QThread> busyOperation;
    QPointer<CPlease_Wait_Dlg> pleaseWait;
    QSize designSize;
    bool sendingRunActive = false;
};
