/*
 * Implements the shared device tables as one CDevice_Tables_State behind one std::mutex. Each
 * public method holds the lock for its whole body, so every caller sees complete updates. Snapshot
 * hands out a copy. SetChosenLocked expects the lock to be held already, which Publish,
 * PublishPartial and ClearChoice provide.
 */
#include "core/devices/device_tables.h"

#include "core/devices/device_texts.h"

QString CCustom_Smsc_Entry::Text() const
{
    // Example: "COM3||<number>||N" for an entry that is not in use.
    return portName + QStringLiteral("||") + number + QStringLiteral("||") + (use ? u'Y' : u'N');
}

QStringList CDevice_Tables_State::RunDeviceTexts() const
{
    QStringList texts;
    for (const CDevice_Record &device : chosen)
        texts << device.RunDeviceText();
    if (chosen.size() >= 2)
        texts << kAllDevice;
    return texts;
}

std::vector<int> CDevice_Tables_State::ModeTable() const
{
    std::vector<int> modes;
    for (const CDevice_Record &device : chosen)
        modes.push_back(int(device.mode));
    // The 0 lines up with the "All Device" entry, so ModeTable and RunDeviceTexts have the same
    // length.
    if (chosen.size() >= 2)
        modes.push_back(0);
    return modes;
}

QString CDevice_Tables_State::ConnectedDeviceReportText() const
{
    return ConnectedDeviceReport(reported);
}

CDevice_Tables_State CDevice_Tables::Snapshot() const
{
    std::lock_guard guard(lock_);
    // The copy is made under the lock, so later changes never reach the snapshot.
    return state_;
}

void CDevice_Tables::OpenWizard()
{
    std::lock_guard guard(lock_);
    state_.customSmsc.clear();
    state_.chosen.clear();
    state_.selector.clear();
    state_.selectedDeviceText.clear();
    // The scanned records, the reported devices and the quota survive opening the wizard.
    state_.selectedDevicePort = 0;
}

void CDevice_Tables::StartScan(const QStringList &portNames)
{
    std::lock_guard guard(lock_);
    // The chosen devices are kept; only the scan data and the custom table start over.
    state_.scanned.clear();
    state_.customSmsc.clear();
    for (const QString &port : portNames)
        state_.customSmsc.push_back({port, QString(), false});
}

void CDevice_Tables::AddScanned(const CDevice_Record &record)
{
    std::lock_guard guard(lock_);
    state_.scanned.push_back(record);
}

void CDevice_Tables::StoreIdentified(const CDevice_Record &record)
{
    std::lock_guard guard(lock_);
    // The first record with the same port name is replaced.
    for (CDevice_Record &existing : state_.scanned) {
        if (existing.portName == record.portName) {
            existing = record;
            return;
        }
    }
    state_.scanned.push_back(record);
}

std::optional<CDevice_Record> CDevice_Tables::ScannedOf(const QString &portName) const
{
    std::lock_guard guard(lock_);
    for (const CDevice_Record &record : state_.scanned) {
        if (record.portName == portName)
            return record;
    }
    return std::nullopt;
}

QString CDevice_Tables::InfoEntryOf(const QString &portName) const
{
    // ScannedOf takes the lock itself. Since std::mutex is not recursive, InfoEntryOf and
    // HasDefaultSmsc must not lock before calling it, or they would deadlock.
    const auto record = ScannedOf(portName);
    return record ? IdentificationEntry(*record) : QString();
}

bool CDevice_Tables::HasDefaultSmsc(const QString &portName) const
{
    const auto record = ScannedOf(portName);
    return record && !record->identification.defaultSmsc.trimmed().isEmpty();
}

std::optional<QString> CDevice_Tables::FindCustomSmsc(const QString &portName) const
{
    std::lock_guard guard(lock_);
    for (const CCustom_Smsc_Entry &entry : state_.customSmsc) {
        if (entry.portName == portName)
            return entry.use ? std::optional<QString>(entry.number) : std::nullopt;
    }
    return std::nullopt;
}

void CDevice_Tables::SaveCustomSmsc(const CCustom_Smsc_Entry &entry)
{
    std::lock_guard guard(lock_);
    auto &table = state_.customSmsc;
    // Removing the old entry and appending the new one moves the port's entry to the end of the
    // table.
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it->portName == entry.portName) {
            table.erase(it);
            break;
        }
    }
    table.push_back(entry);
}

void CDevice_Tables::SetChosenLocked(const std::vector<CDevice_Record> &chosen)
{
    state_.chosen = chosen;
    if (chosen.empty()) {
        state_.selectedDeviceText.clear();
        state_.selectedDevicePort = 0;
        state_.currentSendMode = EDevice_Mode::None;
        return;
    }
    // The last chosen device supplies the selected text, port and send mode.
    state_.selectedDeviceText = chosen.back().portDetails;
    state_.selectedDevicePort = chosen.back().portNumber;
    state_.currentSendMode = chosen.back().mode;
}

void CDevice_Tables::Publish(const std::vector<CDevice_Record> &chosen, const CQuota_Table &quota)
{
    std::lock_guard guard(lock_);
    SetChosenLocked(chosen);
    // The selector is built after SetChosenLocked so that it reflects the new chosen list.
    state_.selector = state_.RunDeviceTexts();
    state_.reported = chosen;
    state_.quota = quota;
    for (const CDevice_Record &device : chosen) {
        auto &table = state_.customSmsc;
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (it->portName == device.portName) {
                table.erase(it);
                break;
            }
        }
        // Each chosen device's service centre entry replaces the port's first entry and moves to
        // the end.
        table.push_back({device.portName, device.smsc, device.useCustomSmsc});
    }
}

void CDevice_Tables::AssignQuota(const CQuota_Table &quota, std::optional<qint64> totalAtAssignment)
{
    std::lock_guard guard(lock_);
    state_.quota = quota;
    // nullopt keeps the previous row count, which happens when a cancelled window puts the table
    // back.
    if (totalAtAssignment)
        state_.quotaTotalAtAssignment = *totalAtAssignment;
}

void CDevice_Tables::PublishPartial(const std::vector<CDevice_Record> &accepted)
{
    std::lock_guard guard(lock_);
    // The selector, reported devices and quota keep their earlier values.
    SetChosenLocked(accepted);
}

void CDevice_Tables::ClearChoice()
{
    std::lock_guard guard(lock_);
    state_.customSmsc.clear();
    SetChosenLocked({});
}

CDevice_Tables &DeviceTables()
{
    // A function-local static, initialized once even when first reached from several threads.
    static CDevice_Tables tables;
    return tables;
}

QString SelectedDeviceLabel(const CDevice_Tables_State &state)
{
    if (state.selectedDeviceText.isEmpty())
        return QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected.");
    if (state.selector.size() < 2)
        return state.selectedDeviceText;
    // The last selector entry is "All Device", hence the size minus one. Example: three chosen
    // devices give four entries and "(3) ". The label relies on the selector as Publish last set
    // it.
    return QStringLiteral("(%1) ").arg(state.selector.size() - 1) + kDeviceWord + QStringLiteral(" selected.");
}
