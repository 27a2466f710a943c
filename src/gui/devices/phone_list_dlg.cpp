/*
 * The wizard's device window: it scans ports in the background, lists the devices as checkable
 * rows, loads the selected row's details, and lets the user choose PDU or Text mode, save a custom
 * service centre, unlock a SIM with its PIN and confirm the checked devices. Each port task is one
 * CDevice_Activity at a time; its work posts progress or asks questions on the window's thread,
 * and its done callback updates the form. The rows live in wizard_.rows, the tree only mirrors
 * them, and loadedRow_ is the row whose details the form shows. Confirmation accepts only on a
 * published outcome; rejecting clears the tables' choice.
 */
#include "gui/devices/phone_list_dlg.h"

#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "core/devices/device_identification.h"
#include "gui/devices/no_device_dlg.h"
#include "gui/devices/pin_prompt.h"
#include "core/devices/sim_pin.h"
#include "gui/devices/wizard_ids.h"
#include "gui/widgets/dialog_fit.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/link_label.h"
#include "gui/widgets/message_box.h"
#include "core/modem/modem_identification.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Shown by AskStopScan while the scan is paused.
const QString kMsgStopScan = QStringLiteral(
    "Terminating the current process will stop scanning sending device. Are you sure you want to continue?");
const QString kMsgTextModeInfo = QStringLiteral(
    "Information:\n\nYou have selected \u2018Text Mode\u2019 for sending Messages.\nSome Devices may not support "
    "non-English (Unicode) SMS using this mode.\n\nIf you face difficulties in sending Unicode SMS using \u2018Text "
    "Mode\u2019, select \u2018PDU Mode\u2019.");

// Shared by the help button and the info link, so both show the same text.
QString SmscHelpText()
{
    return QStringLiteral("You can find SMSC Number in \u2018SMS Service Center\u2019 Details in the SMS Settings of your ")
        + kDeviceWord
        + QStringLiteral(".\n\nCorrect SMS Service Center number starts with \u2018+\u2019 or \u201800\u2019 before your "
                         "country code (e.g. +65 or 0044). Contact your mobile service provider to know their SMSC "
                         "number, if you cannot locate it in SMS Settings of your ")
        + kDeviceWord + u'.';
}

// The details loader's port check: a device that no longer answers its port shows no details.
bool PortOpens(int portNumber, std::uint32_t timeoutMs)
{
    // The port is closed on both paths, so the check leaves no port held for the next activity.
    CSMSSerialPort port;
    try {
        const bool opened = port.OpenModem(portNumber, timeoutMs);
        port.Close();
        return opened;
    } catch (const CSMSException &) {
        port.Close();
        return false;
    }
}

} // namespace

// The activity belongs to the window; the destructor stops it before the members its lambdas use
// are destroyed.
CPhone_List_Dlg::CPhone_List_Dlg(QWidget *parent, CDevice_Tables &tables, const CPacing &pacing)
    : QDialog(parent), form_(this), tables_(tables), pacing_(pacing), wizard_(tables, pacing),
      activity_(new CDevice_Activity(this)), testTimer_(new QTimer(this))
{
    setWindowTitle(QStringLiteral("USB Modem Connection Wizard"));
    testTimer_->setInterval(500);
    Connect();
    ConnectTestSmsArea();
    SetTesting(false);
    FitDialogToScreen(*this, QSize(980, 640), form_.body);
}

CPhone_List_Dlg::~CPhone_List_Dlg()
{
    // Stopping and waiting here keeps work or done callbacks that capture this from running after
    // the window is gone.
    if (activity_->Busy())
        activity_->StopAndWait();
}

void CPhone_List_Dlg::Connect()
{
    connect(form_.stop, &QPushButton::clicked, this, &CPhone_List_Dlg::OnStopScan);
    // Search Again and Retry both start a fresh scan; StartScan ignores either while an activity
    // runs.
    connect(form_.searchAgain, &QPushButton::clicked, this, &CPhone_List_Dlg::StartScan);
    connect(form_.retry, &QPushButton::clicked, this, &CPhone_List_Dlg::StartScan);
    connect(form_.deviceList, &QTreeWidget::itemSelectionChanged, this, &CPhone_List_Dlg::OnRowClicked);
    connect(form_.deviceList, &QTreeWidget::itemChanged, this, &CPhone_List_Dlg::OnRowChanged);
    connect(form_.pduMode, &QRadioButton::clicked, this, [this] { OnModeChosen(EDevice_Mode::Pdu); });
    connect(form_.textMode, &QRadioButton::clicked, this, [this] { OnModeChosen(EDevice_Mode::Text); });
    connect(form_.useCustom, &QCheckBox::toggled, this, &CPhone_List_Dlg::OnCustomToggled);
    connect(form_.save, &QPushButton::clicked, this, &CPhone_List_Dlg::OnSave);
    connect(form_.helpSmsc, &QPushButton::clicked, this, [this] { CMessage_Box::Inform(this, SmscHelpText()); });
    connect(form_.smscInfo, &CLink_Label::clicked, this, [this] { CMessage_Box::Inform(this, SmscHelpText()); });
    connect(form_.enterPin, &QPushButton::clicked, this, &CPhone_List_Dlg::OnEnterPin);
    connect(form_.confirm, &QPushButton::clicked, this, &CPhone_List_Dlg::OnConfirm);
    connect(form_.noDevice, &QPushButton::clicked, this, &CPhone_List_Dlg::OnNoDevice);
}

int CPhone_List_Dlg::SelectedRow() const
{
    // Returns -1 with no selection; otherwise the top-level index of the first selected item,
    // which equals its index in wizard_.rows.
    const auto selected = form_.deviceList->selectedItems();
    return selected.isEmpty() ? -1 : form_.deviceList->indexOfTopLevelItem(selected.first());
}

// While scanning, Stop replaces Retry, and the list, test list, Confirm and Search Again are
// disabled. Settings are only disabled here; ClearDetails or ShowDetails enables them again.
void CPhone_List_Dlg::SetScanning(bool scanning)
{
    form_.stop->setVisible(scanning);
    form_.retry->setVisible(!scanning);
    form_.progress->setVisible(scanning);
    form_.searchAgain->setEnabled(!scanning);
    form_.confirm->setEnabled(!scanning);
    form_.deviceList->setEnabled(!scanning);
    form_.testList->setEnabled(!scanning);
    form_.statusLine->setText(scanning ? QStringLiteral("Searching Device") : QString());
    if (scanning)
        SetSettingsEnabled(false);
}

void CPhone_List_Dlg::StartScan()
{
    // A scan requested while any activity runs is dropped.
    if (activity_->Busy())
        return;
    SetScanning(true);
    form_.testGroup->setTitle(QStringLiteral("Test SMS on Selected Device"));
    // Everything of the previous scan is cleared before the work starts, including loadedRow_, so
    // no earlier row's details survive.
    form_.useCustom->setChecked(false);
    form_.customSmsc->clear();
    form_.deviceList->clear();
    form_.details->clear();
    form_.testList->clear();
    form_.blockedPorts->hide();
    // A range of 0 to 0 shows a busy bar until the first progress report sets the real total.
    form_.progress->setRange(0, 0);
    cases_.clear();
    loadedRow_ = -1;
    // Shared pointers let the work write the result on its thread and the done callback read it
    // later on the window's thread.
    auto result = std::make_shared<CScan_Result>();
    auto firstOpens = std::make_shared<bool>(false);
    activity_->Start(CDevice_Activity::EKind::Scan, [this, result, firstOpens](CWork_Control &control) {
        *result = wizard_.Scan(control, [this](int done, int total) {
            // The progress callback runs on the work's thread, so the widget update is posted to
            // the window's thread.
            activity_->Post([this, done, total] {
                form_.progress->setRange(0, total);
                form_.progress->setValue(done);
            });
        });
        // The first row's details load before the window takes input again.
        if (!result->stopped && !wizard_.rows.empty())
            *firstOpens = PortOpens(wizard_.rows.front().device.portNumber, std::uint32_t(pacing_.channelTimeoutMs));
    }, [this, result, firstOpens] {
        // Row 0 is made current, and its details are shown only if its port opened during the
        // work.
        OnScanDone(*result);
        if (!wizard_.rows.empty()) {
            form_.deviceList->setCurrentItem(form_.deviceList->topLevelItem(0));
            if (*firstOpens)
                ShowDetails(0);
        }
        emit activityEnded();
    });
}

void CPhone_List_Dlg::ShowRows(const std::vector<CDevice_Row> &rows)
{
    // Rows given from outside replace the scanned ones; the fill runs with signals blocked so no
    // handler writes back, and row 0's details are shown with no port check.
    wizard_.rows = rows;
    {
        const QSignalBlocker block(form_.deviceList);
        FillRows();
    }
    SetScanning(false);
    if (!rows.empty()) {
        form_.deviceList->setCurrentItem(form_.deviceList->topLevelItem(0));
        ShowDetails(0);
    }
}

void CPhone_List_Dlg::OnScanDone(const CScan_Result &result)
{
    // Blocking item signals keeps the fill's text and check-state changes out of OnRowChanged.
    const QSignalBlocker block(form_.deviceList);
    FillRows();
    QStringList blocked;
    for (const CBlocked_Port &port : result.blocked)
        blocked << port.Text();
    form_.blockedPorts->setText(blocked.join(u'\n'));
    form_.blockedPorts->setVisible(!blocked.isEmpty());
    SetScanning(false);
    // No port, or only ports that kept silent: say so, and name the silent ones.
    if (!result.stopped && wizard_.rows.empty() && (result.portCount == 0 || !result.silent.empty())) {
        QStringList silent;
        for (const CDiscovered_Port &port : result.silent)
            silent << QStringLiteral("%1 (%2)").arg(PortName(port.portNumber), port.devicePath);
        CNo_Device_Dlg information(this, silent);
        CDialog_Runner::Run(information);
    }
}

void CPhone_List_Dlg::FillRows()
{
    form_.deviceList->clear();
    // One item per row in order, so each item's index is its row's index in wizard_.rows, which
    // every handler relies on.
    for (size_t r = 0; r < wizard_.rows.size(); ++r) {
        auto *item = new QTreeWidgetItem(form_.deviceList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsEditable); // the mode cell only
        RefreshRow(int(r));
    }
}

void CPhone_List_Dlg::RefreshRow(int row)
{
    QTreeWidgetItem *item = form_.deviceList->topLevelItem(row);
    // A row with no item is ignored.
    if (item == nullptr)
        return;
    // setText and setCheckState would emit itemChanged and run OnRowChanged, which writes back
    // into the row.
    const QSignalBlocker block(form_.deviceList);
    const CDevice_Row &r = wizard_.rows[size_t(row)];
    for (int c = 0; c < kDeviceColumnCount; ++c)
        item->setText(c, r.Column(c));
    item->setToolTip(0, r.device.devicePath);
    // Column 0 carries both the check box and the device path as tooltip.
    item->setCheckState(0, r.checked ? Qt::Checked : Qt::Unchecked);
    // A locked SIM hides its service centre: say why the column is empty.
    const QString lock = SimLockText(r.device.simState);
    item->setToolTip(3, lock);
    if (!lock.isEmpty() && r.device.smsc.isEmpty())
        item->setText(3, lock);
}

void CPhone_List_Dlg::OnStopScan()
{
    // Stop acts only during a scan and only after the user agrees; it requests the stop and does
    // not wait for it.
    if (activity_->Kind() == CDevice_Activity::EKind::Scan && AskStopScan())
        activity_->Control().RequestStop();
}

bool CPhone_List_Dlg::AskStopScan()
{
    // The scan is paused while the question is open and resumed only on No; on Yes the caller
    // requests the stop.
    activity_->Control().Pause();
    const bool yes = CMessage_Box::Confirm(this, kMsgStopScan, EMsg_Icon::Warning);
    if (!yes)
        activity_->Control().Resume();
    return yes;
}

void CPhone_List_Dlg::OnRowClicked()
{
    const int row = SelectedRow();
    // Clicking the row already shown, or any row while an activity runs, loads nothing.
    if (row == loadedRow_ || activity_->Busy())
        return;
    LoadDetails(row, true);
}

void CPhone_List_Dlg::OnRowChanged(QTreeWidgetItem *item, int column)
{
    const int row = form_.deviceList->indexOfTopLevelItem(item);
    // Rows changed outside the mirrored range are ignored.
    if (row < 0 || row >= int(wizard_.rows.size()))
        return;
    if (column == 0) {
        wizard_.rows[size_t(row)].checked = item->checkState(0) == Qt::Checked;
        // A change of the check state selects the row, as a click does, and loads it.
        if (item != form_.deviceList->currentItem())
            form_.deviceList->setCurrentItem(item);
        else
            OnRowClicked();
        return;
    }
    const int modeColumn = 5;
    // Column 5 holds the mode text; an unknown or unchanged text is overwritten from the row by
    // RefreshRow.
    if (column == modeColumn) {
        const EDevice_Mode mode = DeviceModeOfText(item->text(modeColumn));
        if (mode == EDevice_Mode::None || mode == wizard_.rows[size_t(row)].device.mode) {
            RefreshRow(row);
            return;
        }
        // After the drop-down has closed: the text mode's notice is a window of its own.
        QMetaObject::invokeMethod(this, [this, row, mode] { ChooseMode(row, mode); }, Qt::QueuedConnection);
    }
}

void CPhone_List_Dlg::ClearDetails(int row)
{
    // The row counts as loaded before any port is touched, and every detail widget is emptied.
    loadedRow_ = row;
    form_.details->clear();
    form_.defaultSmsc->clear();
    form_.statusLine->clear();
    form_.enterPin->hide();
    cases_.clear();
    form_.testList->clear();
    form_.testGroup->setTitle(QStringLiteral("Test SMS on Selected Device"));
    form_.saveReport->setEnabled(false);
    // Settings are enabled only for a row in range whose port number is above zero.
    const bool usable = row >= 0 && row < int(wizard_.rows.size()) && wizard_.rows[size_t(row)].device.portNumber > 0;
    SetSettingsEnabled(usable);
    const CDevice_Record *device = usable ? &wizard_.rows[size_t(row)].device : nullptr;
    // A custom centre is shown only when the device asks for one and the tables hold an entry for
    // its port name.
    const bool custom = device != nullptr && device->useCustomSmsc && tables_.FindCustomSmsc(device->portName).has_value();
    form_.useCustom->setChecked(custom);
    form_.customSmsc->setText(custom ? device->smsc : QString());
    // Called directly because setChecked emits toggled only when the state changes.
    OnCustomToggled(custom);
    ShowModeButtons(device != nullptr ? device->mode : EDevice_Mode::None);
}

void CPhone_List_Dlg::LoadDetails(int row, bool)
{
    // Nothing of the device loaded before stays for this one, even when its port
    // does not open below.
    ClearDetails(row);
    // Out-of-range rows and rows without a port stay cleared, with no background check.
    if (row < 0 || row >= int(wizard_.rows.size()) || wizard_.rows[size_t(row)].device.portNumber <= 0)
        return;
    // The window stays disabled during the check so no other row or button starts work; done
    // enables it again.
    setEnabled(false);
    const int port = wizard_.rows[size_t(row)].device.portNumber;
    auto opens = std::make_shared<bool>(false);
    activity_->Start(CDevice_Activity::EKind::Details, [this, port, opens](CWork_Control &) {
        *opens = PortOpens(port, std::uint32_t(pacing_.channelTimeoutMs));
    }, [this, row, opens] {
        setEnabled(true);
        loadedRow_ = row;
        // A port that no longer opens leaves the form cleared.
        if (*opens)
            ShowDetails(row);
        emit activityEnded();
    });
}

void CPhone_List_Dlg::ShowDetails(int row)
{
    loadedRow_ = row;
    CDevice_Row &r = wizard_.rows[size_t(row)];
    form_.details->clear();
    // Each identification field is one details line, its value trimmed.
    for (const CLabelled_Value &field : IdentificationEntryFields(r.device))
        new QTreeWidgetItem(form_.details, {field.label, field.value.trimmed()});
    SetSettingsEnabled(true);
    form_.defaultSmsc->setText(r.device.defaultSmsc);
    const QStringList choices = ModeChoices(r.device.identification.smsModes);
    // Stored with semicolons at both ends: the choices PDU Mode and Text Mode give ";PDU Mode;Text
    // Mode;".
    r.device.supportedModes = u';' + choices.join(u';') + u';';
    // Each radio button is enabled only when the device offers that mode.
    form_.pduMode->setEnabled(choices.contains(QStringLiteral("PDU Mode")));
    form_.textMode->setEnabled(choices.contains(QStringLiteral("Text Mode")));
    ShowModeButtons(r.device.mode);
    const bool custom = tables_.FindCustomSmsc(r.device.portName).has_value() && r.device.useCustomSmsc;
    form_.useCustom->setChecked(custom);
    form_.customSmsc->setText(custom ? r.device.smsc : QString());
    OnCustomToggled(custom);
    // Enter PIN shows only while the SIM asks for its PIN.
    form_.enterPin->setVisible(r.device.simState == ESim_State::PinRequired);
    form_.statusLine->setText(SimLockText(r.device.simState));
    RebuildCases();
}

void CPhone_List_Dlg::SetSettingsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(form_.pduMode), static_cast<QWidget *>(form_.textMode),
                       static_cast<QWidget *>(form_.useCustom), static_cast<QWidget *>(form_.save),
                       static_cast<QWidget *>(form_.recipient), static_cast<QWidget *>(form_.sendTest)})
        w->setEnabled(enabled);
    // The custom field needs both the enabled settings and a checked box.
    form_.customSmsc->setEnabled(enabled && form_.useCustom->isChecked());
}

void CPhone_List_Dlg::OnModeChosen(EDevice_Mode mode)
{
    const int row = loadedRow_;
    // The radio buttons apply to the loaded row; with none loaded the user is told instead.
    if (row < 0 || row >= int(wizard_.rows.size())) {
        CMessage_Box::Inform(this, kMsgNoDeviceSelected);
        return;
    }
    ChooseMode(row, mode);
}

void CPhone_List_Dlg::ChooseMode(int row, EDevice_Mode mode)
{
    // The notice appears each time Text mode is chosen, before the mode is set.
    if (mode == EDevice_Mode::Text) {
        CMessage_Request request{QStringLiteral("Information"), kMsgTextModeInfo, EMsg_Icon::Information, EMsg_Buttons::Ok};
        CMessage_Box::Show(this, request);
    }
    wizard_.SetMode(row, mode);
    RefreshRow(row);
    // The radio buttons are updated only when the changed row is the one shown.
    if (row == loadedRow_)
        ShowModeButtons(mode);
    form_.deviceList->setFocus();
}

void CPhone_List_Dlg::ShowModeButtons(EDevice_Mode mode)
{
    // An exclusive radio button cannot be cleared while it is checked.
    for (QRadioButton *button : {form_.pduMode, form_.textMode}) {
        button->setAutoExclusive(false);
        button->setChecked((button == form_.pduMode && mode == EDevice_Mode::Pdu)
                           || (button == form_.textMode && mode == EDevice_Mode::Text));
        button->setAutoExclusive(true);
    }
}

void CPhone_List_Dlg::OnCustomToggled(bool checked)
{
    // The field follows the check box only while the box itself is enabled, so a toggle on
    // disabled settings does not unlock it.
    form_.customSmsc->setEnabled(checked && form_.useCustom->isEnabled());
    // The default centre is greyed while a custom one is in use.
    form_.defaultSmsc->setEnabled(!checked);
}

void CPhone_List_Dlg::OnSave()
{
    if (loadedRow_ < 0 || loadedRow_ >= int(wizard_.rows.size()))
        return;
    // An empty result means saved; otherwise the text explains the problem and focus returns to
    // the field.
    const QString problem = wizard_.SaveCustomSmsc(loadedRow_, form_.useCustom->isChecked(), form_.customSmsc->text());
    if (!problem.isEmpty()) {
        CMessage_Box::Inform(this, problem);
        form_.customSmsc->setFocus();
        return;
    }
    RefreshRow(loadedRow_);
    RebuildCases();
}

void CPhone_List_Dlg::OnEnterPin()
{
    if (loadedRow_ < 0 || loadedRow_ >= int(wizard_.rows.size()) || activity_->Busy())
        return;
    const int row = loadedRow_;
    // The record is copied so the work reads a fixed snapshot while the window's rows may change.
    const CDevice_Record device = wizard_.rows[size_t(row)].device;
    auto unlock = std::make_shared<CPin_Unlock>();
    setEnabled(false);
    activity_->Start(CDevice_Activity::EKind::Details, [this, device, unlock](CWork_Control &) {
        // The asker runs on the work's thread; each prompt runs on the window's thread through
        // Ask, which blocks the work until the user answers.
        const CPin_Asker ask = [this, &device](std::optional<int> attemptsLeft) {
            std::optional<QString> pin;
            activity_->Ask([&] { pin = CPin_Prompt::Ask(this, device.portName, attemptsLeft); });
            return pin;
        };
        *unlock = UnlockOnPort(device.portNumber, std::uint32_t(pacing_.channelTimeoutMs), ask,
                               EAfter_Unlock::ReadIdentification);
    }, [this, row, unlock] {
        setEnabled(true);
        OnPinDone(row, *unlock);
        emit activityEnded();
    });
}

void CPhone_List_Dlg::OnPinDone(int row, const CPin_Unlock &unlock)
{
    if (row < 0 || row >= int(wizard_.rows.size()))
        return;
    CDevice_Record &device = wizard_.rows[size_t(row)].device;
    // Accepted or NotNeeded marks the SIM ready, Blocked marks it needing its PUK, and any other
    // outcome leaves the state as it was.
    if (unlock.result.outcome == EPin_Outcome::Accepted || unlock.result.outcome == EPin_Outcome::NotNeeded)
        device.simState = ESim_State::Ready;
    if (unlock.result.outcome == EPin_Outcome::Blocked)
        device.simState = ESim_State::PukRequired;
    if (unlock.identification) {
        device.identification = *unlock.identification;
        device.defaultSmsc = unlock.identification->defaultSmsc;
        // A device using a custom centre keeps it; otherwise the newly read default replaces it.
        if (!device.useCustomSmsc)
            device.smsc = device.defaultSmsc;
        tables_.StoreIdentified(device);
    }
    RefreshRow(row);
    if (row == loadedRow_)
        ShowDetails(row);
    // A failure's message wins over the PIN outcome text, and an empty text shows nothing.
    const QString text = unlock.failure ? ErrorMessageOf(*unlock.failure) : PinOutcomeText(unlock.result);
    if (!text.isEmpty())
        CMessage_Box::Inform(this, text);
}

void CPhone_List_Dlg::OnConfirm()
{
    // Confirmation is refused when RefuseWhileTesting(false) is true or while another activity
    // runs.
    if (RefuseWhileTesting(false) || activity_->Busy())
        return;
    // A custom centre typed but not saved is saved first; a problem stops the confirmation.
    if (loadedRow_ >= 0 && form_.useCustom->isChecked()) {
        const QString problem = wizard_.SaveCustomSmsc(loadedRow_, true, form_.customSmsc->text());
        if (!problem.isEmpty()) {
            CMessage_Box::Inform(this, problem);
            form_.customSmsc->setFocus();
            return;
        }
        RefreshRow(loadedRow_);
    }
    setEnabled(false);
    // The window is disabled with a wait cursor; done restores both before handling the outcome.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto outcome = std::make_shared<EConfirm_Outcome>(EConfirm_Outcome::NothingAccepted);
    // Rows are copied so the work confirms a fixed snapshot.
    const auto rows = wizard_.rows;
    activity_->Start(CDevice_Activity::EKind::Confirm, [this, rows, outcome](CWork_Control &) {
        CConfirm_Dialogue dialogue;
        // Each skip question blocks the work in an OK/Cancel box on the window's thread; only OK
        // counts as yes.
        dialogue.okToSkip = [this](const QString &question) {
            bool ok = false;
            activity_->Ask([&] {
                CMessage_Request request{kCaptionMessage, question, EMsg_Icon::Question, EMsg_Buttons::OkCancel};
                ok = CMessage_Box::Show(this, request) == EMsg_Answer::Ok;
            });
            return ok;
        };
        dialogue.inform = [this](const QString &notice) { activity_->Ask([&] { CMessage_Box::Inform(this, notice); }); };
        *outcome = ConfirmDevices(rows, tables_, std::uint32_t(pacing_.channelTimeoutMs), dialogue).outcome;
    }, [this, outcome] {
        QApplication::restoreOverrideCursor();
        setEnabled(true);
        OnConfirmDone(*outcome);
        emit activityEnded();
    });
}

void CPhone_List_Dlg::OnConfirmDone(EConfirm_Outcome outcome)
{
    // Only a published outcome closes the window; any other leaves it open for another try.
    if (outcome == EConfirm_Outcome::Published)
        QDialog::accept();
}

void CPhone_List_Dlg::OnNoDevice()
{
    if (RefuseWhileTesting(false))
        return;
    // Any running activity is stopped and waited for before the tables' choice is cleared and the
    // window closes.
    if (activity_->Busy())
        activity_->StopAndWait();
    tables_.ClearChoice();
    QDialog::reject();
}

void CPhone_List_Dlg::reject()
{
    // Escape or closing is ignored while confirming; during a scan the stop question decides, and
    // No keeps scanning.
    if (RefuseWhileTesting(false) || activity_->Kind() == CDevice_Activity::EKind::Confirm)
        return;
    if (activity_->Kind() == CDevice_Activity::EKind::Scan && !AskStopScan())
        return;
    OnNoDevice();
}
