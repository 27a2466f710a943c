/*
 * Builds the main window around the form and wires the form's controls to their commands. The
 * constructor puts the form's content into a frameless scroll area. It then creates one command
 * object per area, all sharing one context of window, form, session and busy token, and Initialise
 * sets the starting values and makes the connections. The window itself handles the device
 * drop-downs and the wizard invitation, which follow the wizard's outcome and the window's enabled
 * or blocked state. It also filters key and focus events on the entry, the list and the composer,
 * and sizes the window inside a screen work area, fitting again once the frame is known. Reset and
 * Exit both do nothing while the busy token is held.
 */
#include "gui/app/main_window.h"

#include "gui/app/control_ids.h"
#include "core/app/data_folder.h"
#include "gui/app/help_commands.h"
#include "core/app/product.h"
#include "gui/app/product_icon.h"
#include "gui/campaigns/campaigns_dlg.h"
#include "gui/devices/connection_wizard_command.h"
#include "core/devices/device_record.h"
#include "core/devices/device_tables.h"
#include "gui/devices/wizard_invitation.h"
#include "gui/export/export_command.h"
#include "gui/import/import_command.h"
#include "gui/import/personalised_import_command.h"
#include "gui/recipients/recipient_commands.h"
#include "gui/recipients/recipient_list_view.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/sending/interrupted_run_command.h"
#include "gui/sending/quota_command.h"
#include "core/sending/run_devices.h"
#include "gui/sending/send_command.h"
#include "gui/stores/exclusion_wizard_command.h"
#include "gui/stores/replies_dlg.h"
#include "gui/stores/sent_items_command.h"
#include "gui/stores/templates_command.h"
#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/app/app_services.h"
#include "core/modem/sms_planner.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The window's fill colour, which Initialise puts into the palette's Window role.
const QColor kBackground(241, 244, 250);
const QString kResetQuestion = QStringLiteral("Are you sure you want to continue to reset?");
const QString kExitQuestion = QStringLiteral("Do you want to exit from ZENQ Doro RUV Software?");
// Shown when FitToScreen gets an empty work area; the window then takes its design size without
// any fitting.
const QString kScreenFitFailed = QStringLiteral("Manage size according to screen resolution.");


// The value of a pause drop-down's choice; none chosen: 0.
template <std::size_t N> int ChoiceValue(const std::array<CPause_Choice, N> &choices, int index)
{
    // Out-of-range indexes give 0 instead of reading past the array. This includes the -1 that a
    // blanked drop-down reports: index -1 or N gives 0, while index 1 gives choices[1].value.
    return index >= 0 && index < int(N) ? choices[index].value : 0;
}

} // namespace

// Members are built in declaration order (session, busy, model, form), so the model gets an
// already built session list and the form an already built model. The model is parented to the
// window.
CZENQ_Bulk_SMSDlg::CZENQ_Bulk_SMSDlg(QWidget *parent)
    : QWidget(parent), model(new CRecipient_Table_Model(session.list, this)), form(model)
{
    // The content sits in a scroll area so that a window smaller than the design size scrolls
    // instead of cutting it off. Making the widget resizable lets the content stretch when the
    // window is larger.
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no invisible tab stop around the form
    scroll->setWidgetResizable(true);
    scroll->setWidget(form.content);
    // A zero-margin layout makes the scroll area fill the whole window.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Every command gets the same context. Those that use another command take it by reference, so
    // send and wizard must exist before interrupted, send and recipients before sentItems and the
    // import host, and the order of these lines matters.
    const CCommand_Context context{this, form, session, busy};
    recipients = new CRecipient_Commands(context, *model, this);
    wizard = new CConnection_Wizard_Command(context, this);
    send = new CSend_Command(context, [this] { return CaptureSendOptions(); }, this);
    interrupted = new CInterrupted_Run_Command(context, *send, *wizard, this);
    quota = new CQuota_Command(context, this);
    sentItems = new CSent_Items_Command(context, *model, *send, this);
    exclusion = new CExclusion_Wizard_Command(context, this);
    templates = new CTemplates_Command(context, this);
    const CImport_Host importHost{*model, *recipients};
    import = new CImport_Command(context, importHost, this);
    personalisedImport = new CPersonalised_Import_Command(context, importHost, this);
    exporter = new CExport_Command(context, this);
    help = new CHelp_Commands(context, this);
    // The send command reaches the exclusion command only through this hook, which can be set only
    // once both exist.
    send->reloadExclusionNumbers = [this] { exclusion->ReloadExclusionSet(); };
    // Runs last because it connects signals to every command created above.
    Initialise();
}

CZENQ_Bulk_SMSDlg::~CZENQ_Bulk_SMSDlg()
{
    // Nothing is taken apart until the busy token's Wait returns.
    busy.Wait();
    // Widgets send focus events while they are being destroyed; the filter must not
    // read a half-destroyed composer.
    for (QWidget *w : {static_cast<QWidget *>(form.numberEntry), static_cast<QWidget *>(form.list),
                       static_cast<QWidget *>(form.composer)})
        w->removeEventFilter(this);
    // The views go before the session whose rows they show.
    delete scroll;
}

// Hands out the recipient list as the plain table view that callers use.
QTableView *CZENQ_Bulk_SMSDlg::ListView() const
{
    return form.list;
}

// ---------------------------------------------------------------- wiring

void CZENQ_Bulk_SMSDlg::Initialise()
{
    setWindowIcon(ProductIcon());
    setWindowTitle(kProductName);
    setAutoFillBackground(true);
    // A copy of the palette with the Window role changed, together with auto-fill, paints the
    // background behind the scroll area.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);

    // showEvent repeats these two steps on each showing.
    form.invitation->Restart();
    form.statusLine->setText(StatusLineText());
    // Limits of the composer and the entry are set where they are built.
    form.Check(ctl::kAddDateTime)->setChecked(true);
    form.Check(ctl::kAddDateTime2)->setChecked(true);
    form.Button(ctl::kSend)->setText(QStringLiteral("Send SMS"));
    AppPaths(); // the data folder exists before anything reads it
    // Index 1 is "Standard SMS" (0 is "Notification"); Reset returns to the same index.
    form.messageType->setCurrentIndex(1);
    form.selectedDeviceCaption->setText(QStringLiteral("Selected ") + kDeviceWord + QStringLiteral(" :"));
    form.selectedDeviceText->setText(QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected."));

    // The connections are made after the starting values are set, so the setChecked and
    // setCurrentIndex calls above reach none of the slots connected here.
    ConnectRecipientCommands();
    ConnectAreaCommands();
    ConnectDeviceLine();
    ConnectOptions();
    ConnectWindowCommands();
    // The window filters events for these three widgets; the destructor removes the filter before
    // they are destroyed.
    for (QWidget *w : {static_cast<QWidget *>(form.numberEntry), static_cast<QWidget *>(form.list),
                       static_cast<QWidget *>(form.composer)})
        w->installEventFilter(this);
    // While no device is listed, the invitation replaces the wizard button.
    ShowWizardInvitation(form.deviceList->count() == 0);
    // Fills both counters for the empty composer before the first edit.
    RefreshComposerCounter();
    form.numberEntry->setFocus(); // typing a number at start goes into the entry
}

void CZENQ_Bulk_SMSDlg::ConnectRecipientCommands()
{
    // The recipient buttons go straight to the recipient command's slots.
    CRecipient_Commands *r = recipients;
    connect(form.Button(ctl::kAdd), &QPushButton::clicked, r, &CRecipient_Commands::Add);
    connect(form.Button(ctl::kPasteNumbers), &QPushButton::clicked, r, &CRecipient_Commands::PasteManually);
    connect(form.Button(ctl::kUpdateSelected), &QPushButton::clicked, r, &CRecipient_Commands::UpdateSelected);
    connect(form.Button(ctl::kClearSelected), &QPushButton::clicked, r, &CRecipient_Commands::ClearSelected);
    connect(form.Button(ctl::kClearAll), &QPushButton::clicked, r, &CRecipient_Commands::ClearAll);
    connect(form.Button(ctl::kApplyMessage), &QPushButton::clicked, r, &CRecipient_Commands::ApplyMessage);
    // A double-click edits a row only while sendingRunActive is false.
    connect(form.list, &QTableView::doubleClicked, this, [this] {
        if (!sendingRunActive)
            recipients->EditRow();
    });
    // Passes the recipient command's listWorkerFinished on as the window's own signal.
    connect(r, &CRecipient_Commands::listWorkerFinished, this, &CZENQ_Bulk_SMSDlg::listWorkerFinished);
    // Each count change stores the composer text in composerText, which is what ComposerText()
    // gives the commands, and then refreshes both counters.
    connect(form.composer, &CLimited_Text_Edit::countChanged, this, [this] {
        composerText = form.composer->Text();
        RefreshComposerCounter();
    });
    // Switching Unicode changes how many parts the same text needs, so the SMS count is worked out
    // again.
    connect(form.unicodeSwitch, &QCheckBox::toggled, this, [this] { RefreshComposerCounter(); });
}

void CZENQ_Bulk_SMSDlg::ConnectAreaCommands()
{
    // Most buttons go straight to a command's Run. Replies and Campaigns open their windows here,
    // behind busy checks.
    connect(form.Button(ctl::kLoadContacts), &QPushButton::clicked, import, &CImport_Command::Run);
    connect(form.Button(ctl::kPersonalisedImport), &QPushButton::clicked, personalisedImport,
            &CPersonalised_Import_Command::Run);
    connect(form.Button(ctl::kExport), &QPushButton::clicked, exporter, &CExport_Command::Run);
    connect(form.Button(ctl::kSend), &QPushButton::clicked, send, &CSend_Command::Run);
    connect(form.Button(ctl::kSentItems), &QPushButton::clicked, sentItems, &CSent_Items_Command::Run);
    connect(form.Button(ctl::kReplies), &QPushButton::clicked, this, [this] {
        if (!busy.Busy())
            OpenRepliesWindow(this);
    });
    // Campaigns also stays shut while a send run is open, because its window is given the send
    // command.
    connect(form.Button(ctl::kCampaigns), &QPushButton::clicked, this, [this] {
        if (!busy.Busy() && !send->RunOpen())
            OpenCampaignsWindow(this, *send);
    });
    connect(form.Button(ctl::kExclusionWizard), &QPushButton::clicked, exclusion, &CExclusion_Wizard_Command::Run);
    connect(form.useExclusion, &QCheckBox::clicked, exclusion, &CExclusion_Wizard_Command::UseExclusionClicked);
    connect(form.Button(ctl::kViewTemplates), &QPushButton::clicked, templates, &CTemplates_Command::Run);
    connect(form.quotaSwitch, &QCheckBox::toggled, quota, &CQuota_Command::SwitchToggled);
    connect(form.quotaLink, &CLink_Label::clicked, quota, &CQuota_Command::OpenAssignment);
    connect(form.wizardButton, &QPushButton::clicked, wizard, &CConnection_Wizard_Command::Run);
    connect(form.invitation, &CWizard_Invitation::clicked, wizard, &CConnection_Wizard_Command::Run);
    connect(form.statusLine, &CLink_Label::clicked, wizard, &CConnection_Wizard_Command::Run);
    // Each wizard outcome refills the device drop-downs through ApplyWizardOutcome.
    connect(wizard, &CConnection_Wizard_Command::outcome, this, &CZENQ_Bulk_SMSDlg::ApplyWizardOutcome);
    // Both selected-device labels open the device details, but only after the wizard has left a
    // selected device; while selectedDevice is empty a click does nothing.
    for (CLink_Label *label : {form.selectedDeviceCaption, form.selectedDeviceText})
        connect(label, &CLink_Label::clicked, this, [this] {
            if (!form.selectedDevice.isEmpty())
                wizard->ShowDeviceDetails();
        });
}

void CZENQ_Bulk_SMSDlg::ConnectDeviceLine()
{
    // Keeps deviceMirror on the same entry as deviceList. ApplyWizardOutcome fills both with the
    // same items in the same order, so an exact text match finds the twin entry, and kAllDevice
    // maps to the mirror's last item. Index -1, which is reported when the list is cleared, is
    // ignored.
    connect(form.deviceList, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        const QString text = form.deviceList->itemText(index);
        if (text == kAllDevice)
            form.deviceMirror->setCurrentIndex(form.deviceMirror->count() - 1);
        else
            form.deviceMirror->setCurrentIndex(form.deviceMirror->findText(text, Qt::MatchExactly));
    });
}

void CZENQ_Bulk_SMSDlg::ConnectOptions()
{
    // The pause and retry drop-downs start blank and disabled; each becomes usable only through
    // its check box.
    for (QComboBox *c : {form.pauseCount, form.pauseLength, form.retryCount}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
    // The quota link starts disabled.
    form.quotaLink->setEnabled(false);
    // Checking delayed delivery enables both pause drop-downs at their default choices. Unchecking
    // blanks them to -1 and disables them, and CaptureSendOptions reads them only while the box is
    // checked.
    connect(form.delayedDelivery, &QCheckBox::toggled, this, [this](bool on) {
        form.pauseLength->setEnabled(on);
        form.pauseCount->setEnabled(on);
        form.pauseLength->setCurrentIndex(on ? kPauseLengthOnCheck : -1);
        form.pauseCount->setCurrentIndex(on ? kPauseCountOnCheck : -1);
    });
    // Turning retry on selects the first count, "1"; turning it off blanks the drop-down and
    // disables it.
    connect(form.retry, &QCheckBox::toggled, this, [this](bool on) {
        form.retryCount->setCurrentIndex(on ? 0 : -1);
        form.retryCount->setEnabled(on);
    });
}

void CZENQ_Bulk_SMSDlg::ConnectWindowCommands()
{
    // Reset and Exit stay in the window; the three help buttons and the help link go to the help
    // commands.
    connect(form.Button(ctl::kReset), &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnReset);
    connect(form.Button(ctl::kExit), &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnExit);
    connect(form.Button(ctl::kAboutUs), &QPushButton::clicked, help, &CHelp_Commands::About);
    connect(form.Button(ctl::kHelpManual), &QPushButton::clicked, help, &CHelp_Commands::HelpManual);
    connect(form.Button(ctl::kSupport), &QPushButton::clicked, help, &CHelp_Commands::Support);
    connect(form.helpLink, &CLink_Label::clicked, help, &CHelp_Commands::Support);
}

// ---------------------------------------------------------------- device line

QString CZENQ_Bulk_SMSDlg::StatusLineText() const
{
    // The same wording as the selected-device text, with kDeviceWord filled in and the wizard
    // prompt added.
    return QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected. Click here to start ")
           + kDeviceWord + QStringLiteral(" Connection Wizard.");
}

void CZENQ_Bulk_SMSDlg::ShowWizardInvitation(bool show)
{
    // Focus moves only if it was on one of the two widgets being swapped. Hiding the focused
    // widget would otherwise lose focus, so the one now shown takes it.
    const bool hadFocus = form.invitation->hasFocus() || form.wizardButton->hasFocus();
    form.wizardButton->setVisible(!show);
    form.invitation->setVisible(show);
    if (hadFocus)
        (show ? static_cast<QWidget *>(form.invitation) : form.wizardButton)->setFocus();
}

// Disabling the window hides the invitation and shows the wizard button. Enabling it shows the
// invitation again only while no device is listed.
void CZENQ_Bulk_SMSDlg::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            ShowWizardInvitation(false);
        else if (form.deviceList->count() == 0)
            ShowWizardInvitation(true);
    }
    QWidget::changeEvent(event);
}

bool CZENQ_Bulk_SMSDlg::event(QEvent *event)
{
    // A modal dialog over the window blocks it without disabling it: the
    // invitation follows that state as it follows enabling.
    if (event->type() == QEvent::WindowBlocked)
        ShowWizardInvitation(false);
    else if (event->type() == QEvent::WindowUnblocked && isEnabled() && form.deviceList->count() == 0)
        ShowWizardInvitation(true);
    // The window manager adds its frame after the first fit: fit again with it.
    if (event->type() == QEvent::Move && !fitArea.isEmpty() && isVisible()
        && frameGeometry().size() - geometry().size() != fitFrame)
        QTimer::singleShot(0, this, [this] { ApplyFit(); });
    // Every event still reaches QWidget::event. A refit is queued on a zero timer, so it runs
    // after the move has been handled.
    return QWidget::event(event);
}

// Each showing restarts the invitation and rewrites the status line, as Initialise does.
void CZENQ_Bulk_SMSDlg::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    form.invitation->Restart();
    form.statusLine->setText(StatusLineText());
}

// Both drop-downs are emptied first, so the new outcome replaces any earlier device list.
void CZENQ_Bulk_SMSDlg::ApplyWizardOutcome(bool accepted, const QStringList &devices,
                                           const QString &selectedText)
{
    form.deviceList->clear();
    form.deviceMirror->clear();
    const QString none = QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected.");
    // Only an accepted outcome with at least one device fills them. A refusal or an empty list
    // leaves both empty, clears selectedDevice and brings the status line back.
    if (accepted && !devices.isEmpty()) {
        form.statusLine->hide();
        form.selectedDevice = selectedText;
        form.deviceMirror->addItems(devices);
        form.deviceList->addItems(devices);
        // The last entry is current: "All Device" when there are several.
        form.deviceList->setCurrentIndex(form.deviceList->count() - 1);
        form.deviceMirror->setCurrentIndex(form.deviceMirror->count() - 1);
        // With one entry the wizard's own text is shown. With n entries the text reads "(n-1) ...
        // selected.", so three entries give "(2)".
        if (devices.size() < 2)
            form.selectedDeviceText->setText(selectedText);
        else
            form.selectedDeviceText->setText(QStringLiteral("(%1) ").arg(devices.size() - 1) + kDeviceWord
                                             + QStringLiteral(" selected."));
    } else {
        form.selectedDevice.clear();
        form.statusLine->show();
        form.selectedDeviceText->setText(none);
    }
    // Both labels show a pointing cursor only when a click on them would do something, which
    // matches the check in the click handler.
    form.selectedDeviceCaption->SetPointing(!form.selectedDevice.isEmpty());
    form.selectedDeviceText->SetPointing(!form.selectedDevice.isEmpty());
    // The invitation shows only in an enabled window with no device listed.
    ShowWizardInvitation(isEnabled() && form.deviceList->count() == 0);
}

// ---------------------------------------------------------------- screen fit

void CZENQ_Bulk_SMSDlg::FitToScreen(const QRect &workArea)
{
    // The design size is fixed once, at 1010x690, widened to the content's minimum size hint in
    // whichever dimension is larger: a hint of 1100x600 gives 1100x690.
    if (designSize.isEmpty())
        designSize = QSize(1010, 690).expandedTo(form.content->minimumSizeHint());
    // The contents keep the design size; a smaller window scrolls them.
    form.content->setMinimumSize(designSize);
    // With an empty area the window takes the design size, and fitArea keeps whatever it held
    // before.
    if (workArea.isEmpty()) {
        CMessage_Box::Inform(this, kScreenFitFailed);
        resize(designSize);
        return;
    }
    // Kept so that event() can fit again when a later Move shows a different frame.
    fitArea = workArea;
    ApplyFit();
}

void CZENQ_Bulk_SMSDlg::ApplyFit()
{
    // The frame the window manager adds is known once the window was shown.
    fitFrame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    // Smaller than the design: the scroll area shows scroll bars instead of a cut window.
    const QSize inner = designSize.boundedTo(fitArea.size() - fitFrame);
    resize(inner);
    // The whole frame inside the area: no title bar or edge off the screen.
    const QSize outer = inner + fitFrame;
    // Clamps the frame's left edge between the area's left and its right less the outer width.
    // When the window is wider than the area, std::max wins and the left edges align.
    const int x = std::max(fitArea.left(), std::min(pos().x(), fitArea.left() + fitArea.width() - outer.width()));
    const int y = std::max(fitArea.top(), std::min(pos().y(), fitArea.top() + fitArea.height() - outer.height()));
    // An unchanged position causes no move, and so no new Move event to check.
    if (QPoint(x, y) != pos())
        move(x, y);
}

// ---------------------------------------------------------------- state read by others

QString CZENQ_Bulk_SMSDlg::ComposerText() const
{
    // Returns the stored text, which is refreshed on each count change and when the composer loses
    // focus, not the widget's live text.
    return composerText;
}

bool CZENQ_Bulk_SMSDlg::UnicodeEnabled() const
{
    return form.unicodeSwitch->isChecked();
}

int CZENQ_Bulk_SMSDlg::MessageTypeIndex() const
{
    return form.messageType->currentIndex();
}

CNumber_Checks CZENQ_Bulk_SMSDlg::NumberChecks() const
{
    return recipients->NumberChecks();
}

CSend_Options CZENQ_Bulk_SMSDlg::CaptureSendOptions() const
{
    // Called through the lambda given to the send command, so the options are read from the form
    // at that moment.
    CSend_Options options;
    options.format.flash = form.messageType->currentIndex() == 0; // "Notification"
    options.format.unicode = form.unicodeSwitch->isChecked();
    options.skipDuplicates = form.skipDuplicates->isChecked();
    options.useExclusion = form.useExclusion->isChecked();
    // Pause values are set only while delayed delivery is checked; otherwise they keep the
    // defaults of CSend_Options.
    if (form.delayedDelivery->isChecked()) {
        options.pauseEvery = ChoiceValue(kPauseCountChoices, form.pauseCount->currentIndex());
        options.pauseLengthMs = ChoiceValue(kPauseLengthChoices, form.pauseLength->currentIndex());
    }
    // The retry drop-down lists "1" to "10" in order.
    options.retries = form.retry->isChecked() ? std::max(0, form.retryCount->currentIndex() + 1) : 0;
    options.saveSentItems = form.saveSentItems->isChecked();
    options.saveTemplates = form.saveTemplates->isChecked();
    options.quotaMode = form.quotaSwitch->isChecked();
    options.requestReports = form.requestReports->isChecked();
    // The devices the wizard's confirmation published, read once with the options.
    options.devices = RunDevicesOf(DeviceTables().Snapshot());
    return options;
}

void CZENQ_Bulk_SMSDlg::SetExclusionNumbers(const QStringList &numbers)
{
    // Replaces, not merges, the session's exclusion set.
    session.exclusionNumbers.Replace(numbers);
}

// Numbers are "+9198" followed by i padded with zeros to eight digits, so i = 7 gives
// "+919800000007". Each row carries the current composer text.
void CZENQ_Bulk_SMSDlg::FillDemoRows(int count)
{
    CRecipient_List rows;
    rows.Reserve(count);
    for (int i = 0; i < count; ++i)
        rows.StageRow({QStringLiteral("+9198%1").arg(i, 8, 10, QLatin1Char('0')), composerText});
    // Rows are staged one by one and committed together before the list is handed over.
    rows.CommitStaged();
    // The generated list replaces the model's whole list rather than being appended.
    model->ReplaceList(std::move(rows), CRecipient_Table_Model::CChange::Rows);
    NoteRowInserted(session.appliedMessage, composerText);
    // The total label is updated after the list has been replaced.
    recipients->UpdateTotalNumbersLabel();
}

void CZENQ_Bulk_SMSDlg::RefreshComposerCounter()
{
    // The character count comes from the composer; the part count comes from the folded text and
    // the Unicode switch, for example SmsCountText(2) after a text that needs two parts.
    form.counter->setText(CharactersText(form.composer->Count()));
    // The parts of the text as it goes out: line breaks folded as the submission folds them.
    form.smsCount->setText(
        SmsCountText(PduPartCount(FoldLineBreaks(form.composer->Text()), form.unicodeSwitch->isChecked())));
}

// ---------------------------------------------------------------- keyboard

bool CZENQ_Bulk_SMSDlg::HandleListKey(QKeyEvent *key)
{
    // Enter edits only when something is selected but is consumed either way. Delete clears the
    // selected rows. Any other key is passed on.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        if (form.list->selectionModel()->hasSelection())
            recipients->EditRow();
        return true;
    }
    if (key->key() == Qt::Key_Delete) {
        recipients->ClearSelected();
        return true;
    }
    return false;
}

bool CZENQ_Bulk_SMSDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Escape is swallowed in all three watched widgets, just as keyPressEvent swallows it for
        // the window.
        if (key->key() == Qt::Key_Escape)
            return true;
        // Enter in the number entry adds only text that is not blank, and is consumed either way.
        if (watched == form.numberEntry && enter) {
            if (!form.numberEntry->text().trimmed().isEmpty())
                recipients->Add();
            return true;
        }
        if (watched == form.list && HandleListKey(key))
            return true;
    }
    // When focus enters a list that has rows, the selection mark moves to the current row, or to
    // row 0 when there is none.
    if (watched == form.list && event->type() == QEvent::FocusIn && model->rowCount() > 0) {
        const QModelIndex mark = form.list->selectionModel()->currentIndex();
        recipients->SelectionMarkRow(mark.isValid() ? mark.row() : 0);
    }
    // Leaving the composer stores its text as well, so ComposerText stays current.
    if (watched == form.composer && event->type() == QEvent::FocusOut)
        composerText = form.composer->Text();
    // Every event that is not consumed above carries on to the watched widget.
    return QWidget::eventFilter(watched, event);
}

void CZENQ_Bulk_SMSDlg::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // the window does not close on Escape
        return;
    }
    QWidget::keyPressEvent(event);
}

void CZENQ_Bulk_SMSDlg::closeEvent(QCloseEvent *event)
{
    // The window never accepts a close request itself; closing goes through OnExit's question and
    // the exitConfirmed signal.
    event->ignore();
    OnExit();
}

// ---------------------------------------------------------------- window commands

void CZENQ_Bulk_SMSDlg::OnReset()
{
    // Does nothing while busy; the confirmation's default answer is No.
    if (busy.Busy() || !CMessage_Box::Confirm(this, kResetQuestion, EMsg_Icon::Information, EMsg_Answer::No))
        return;
    // The wait dialog is a local object, shown while the reset runs and closed at the end.
    CPlease_Wait_Dlg wait(this, kMsgPleaseWait);
    wait.show();
    session.appliedMessage.clear();
    form.numberEntry->clear();
    form.composer->clear();
    composerText.clear();
    model->Clear();
    form.counter->setText(CharactersText(0));
    form.messageType->setCurrentIndex(1);
    // Unchecking emits toggled, so the quota, delay and retry handlers run for the boxes that were
    // on. useExclusion is wired to clicked, which setChecked does not emit.
    for (QCheckBox *box : {form.quotaSwitch, form.saveSentItems, form.useExclusion, form.unicodeSwitch,
                           form.Check(ctl::kSaveCampaign), form.saveTemplates, form.Check(ctl::kClearAfterSending),
                           form.skipDuplicates, form.delayedDelivery, form.retry, form.requestReports})
        box->setChecked(false);
    // Recomputed after the Unicode switch is off, so the part count matches the empty composer.
    RefreshComposerCounter();
    // Blanks and disables the three drop-downs even where their box was already off and no toggle
    // fired.
    for (QComboBox *c : {form.pauseLength, form.pauseCount, form.retryCount}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
    // The list, the composer, the entry and Add are enabled again whatever state they were left
    // in.
    for (QWidget *w : {static_cast<QWidget *>(form.list), static_cast<QWidget *>(form.composer),
                       static_cast<QWidget *>(form.numberEntry), Control(ctl::kAdd)})
        w->setEnabled(true);
    recipients->UpdateTotalNumbersLabel();
    wait.close();
    form.numberEntry->setFocus();
}

void CZENQ_Bulk_SMSDlg::OnExit()
{
    // Refused while busy, before any question is asked.
    if (busy.Busy())
        return;
    if (isMinimized())
        showNormal();
    // Only a Yes answer emits exitConfirmed; the default answer is No.
    if (CMessage_Box::Confirm(this, kExitQuestion, EMsg_Icon::Information, EMsg_Answer::No))
        emit exitConfirmed();
}
