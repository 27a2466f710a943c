#pragma once

#include "core/devices/device_record.h"
#include "core/devices/quota_table.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

// One entry of the custom service centre table: the port, the number and whether
// the number is in use ("COMn||number||Y" in the table's text form).
struct CCustom_Smsc_Entry
{
    QString portName;
    QString number;
    bool use = false;

    QString Text() const;
};

// Everything the wizard publishes and a run reads, as one value.
struct CDevice_Tables_State
{
    // The device information of the last scan (one record per listed device); kept
    // after the wizard closes.
    std::vector<CDevice_Record> scanned;
    std::vector<CCustom_Smsc_Entry> customSmsc;
    // The chosen devices in run-device list order; "All Device" follows them in
    // the run-device list when there are two or more.
    std::vector<CDevice_Record> chosen;
    QStringList selector;          // the main window's device selector entries
    // The devices of the last completed confirmation, in its order: what the
    // connected device report shows and the quota window lists. A confirmation
    // stopped half way and "Continue without Device Selection..." leave them.
    std::vector<CDevice_Record> reported;
    CQuota_Table quota;
    qint64 quotaTotalAtAssignment = 0; // the list's row count when quotas were last assigned
    QString selectedDeviceText;    // empty: no device chosen
    int selectedDevicePort = 0;
    EDevice_Mode currentSendMode = EDevice_Mode::None;

    // The run-device list: one entry per chosen device, then "All Device" for two or more.
    QStringList RunDeviceTexts() const;
    // One mode per run-device list entry, 0 for "All Device".
    std::vector<int> ModeTable() const;
    // The connected device report of the reported devices (ConnectedDeviceReport).
    QString ConnectedDeviceReportText() const;
};

// The program's shared device tables behind one lock. Every call is atomic; a
// run takes a Snapshot() once and never reads the tables again.
class CDevice_Tables
{
public:
    CDevice_Tables_State Snapshot() const;

    // Opening the wizard: no mode, no custom numbers, no chosen device.
    void OpenWizard();
    // A scan starts: the device information is emptied and the custom table holds
    // one unused entry per discovered port.
    void StartScan(const QStringList &portNames);
    void AddScanned(const CDevice_Record &record);
    // Replaces the record of the record's port, or appends it.
    void StoreIdentified(const CDevice_Record &record);
    std::optional<CDevice_Record> ScannedOf(const QString &portName) const;
    // The information entry of a port ("COMn||COM Port : ..."), empty when unknown.
    QString InfoEntryOf(const QString &portName) const;
    // The port's identification found a default service centre.
    bool HasDefaultSmsc(const QString &portName) const;

    // The first entry of the port decides: found only when its number is in use.
    std::optional<QString> FindCustomSmsc(const QString &portName) const;
    // Replaces the port's first entry by this one (appended at the end).
    void SaveCustomSmsc(const CCustom_Smsc_Entry &entry);

    // A completed confirmation replaces the published state as a whole; its devices
    // are the reported ones.
    void Publish(const std::vector<CDevice_Record> &chosen, const CQuota_Table &quota);
    // The quota assignment window's confirmed table (and the list's row count then),
    // or the table it found, put back when it is cancelled.
    void AssignQuota(const CQuota_Table &quota, std::optional<qint64> totalAtAssignment);
    // A confirmation stopped half way: the accepted rows, but no report, quota or selector.
    void PublishPartial(const std::vector<CDevice_Record> &accepted);
    // "Continue without Device Selection...": nothing chosen.
    void ClearChoice();

private:
    void SetChosenLocked(const std::vector<CDevice_Record> &chosen);

    mutable std::mutex lock_;
    CDevice_Tables_State state_;
};

// The program's one set of tables.
CDevice_Tables &DeviceTables();

// The main window's selected-device label: the chosen device's details, or
// "(n) USB Modem selected." for n devices, or "No USB Modem is selected.".
QString SelectedDeviceLabel(const CDevice_Tables_State &state);
