/*
 * Identifies modems on discovered serial ports in parallel while producing the same list a scan of
 * one port after another would. ScanPorts groups the ports by USB device (PortGroups) and starts
 * worker threads running RunGroups. Each worker takes whole groups from a shared atomic counter
 * and scans their ports through ScanOnePort and IdentifyOpenPort, writing only that port's slot of
 * a shared outcome vector. After every thread is joined, ScanPorts walks the outcomes in discovery
 * order, stops at the first unfinished one and drops devices that repeat a real IMEI. A stop
 * arrives as CWork_Stopped thrown from CheckPoint, and each worker swallows it after closing its
 * port.
 */
#include "core/devices/device_scan.h"

#include "core/app/trace.h"
#include "core/devices/device_identification.h"
#include "core/devices/device_texts.h"
#include "core/devices/sim_pin.h"
#include "core/devices/work_control.h"
#include "core/modem/at_commands.h"
#include "core/modem/modem_identification.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

#include <QMap>
#include <QRegularExpression>

#include <atomic>
#include <optional>
#include <thread>

namespace {

// One port's result slot. done tells a port that was scanned but gave nothing apart from one that
// was never reached.
struct CPort_Outcome
{
    bool done = false;
    std::optional<CDevice_Record> device;
    std::optional<CBlocked_Port> blocked;
    bool silent = false; // opened, but the connection check got no answer
};

// Turns an open failure into a blocked-port entry. The "(in use by ...)" suffix of the error text,
// when present, supplies the holders. Error numbers that ExplainBlockedPort does not explain leave
// the reason empty, and those return nullopt, so the port is simply absent from the result.
std::optional<CBlocked_Port> BlockedOf(const CDiscovered_Port &port, const CSMSException &error)
{
    static const QRegularExpression inUse(QStringLiteral("\\(in use by (.*)\\)$"));
    const auto match = inUse.match(error.Text());
    const CBlocked_Port blocked = ExplainBlockedPort(PortName(port.portNumber), port.devicePath, error.ErrorNumber(),
                                                     match.hasMatch() ? match.captured(1) : QString());
    if (blocked.reason.isEmpty())
        return std::nullopt;
    return blocked;
}

// Steps c to h of one port, with a check point between the engine steps.
std::optional<CDevice_Record> IdentifyOpenPort(CSMSSerialPort &serial, const CDiscovered_Port &port,
                                               const QStringList &seenImeis, CWork_Control &control, bool &silent)
{
    const bool friendly = HasFriendlyName(port.displayName);
    const QString portName = PortName(port.portNumber);
    // A port that opens but fails the connection check is reported through silent rather than
    // being dropped without a trace.
    if (!CheckConnection(serial)) {
        Trace(QStringLiteral("Check_Connection FALSE \n"));
        silent = true;
        return std::nullopt;
    }
    // Each CheckPoint may throw CWork_Stopped. ScanOnePort catches it to close the port before
    // rethrowing.
    control.CheckPoint();
    const QString model = ReadModel(serial);
    const QString details = friendly ? port.displayName : UnnamedPortDetails(model, portName);
    control.CheckPoint();
    // Asked before the SMS check: many modems refuse their SMS commands while the
    // SIM waits for its PIN, and such a modem must still be listed so that the
    // user can unlock it.
    const ESim_State sim = ReadSimState(serial);
    const bool locked = sim == ESim_State::PinRequired || sim == ESim_State::PukRequired;
    control.CheckPoint();
    // A PIN- or PUK-locked modem passes even when its SMS check fails.
    if (!SupportsSms(serial) && !locked) {
        Trace(QStringLiteral("Check Msg_Sending_Supported FALSE \n"));
        return std::nullopt;
    }
    control.CheckPoint();
    const QString imei = ReadImei(serial);
    // The IMEI check only looks at earlier ports of the same group, and it skips the reset and the
    // full identification. IMEIs that are not real never count as repeats.
    if (details.contains(QLatin1String("Communications Port")) || (IsRealImei(imei) && seenImeis.contains(imei)))
        return std::nullopt;
    control.CheckPoint();
    ResetModem(serial);
    control.CheckPoint();
    const CIdentification values = IdentifyModem(serial); // closes the port
    CDevice_Record record = DeviceRecordOf(port.portNumber, details, friendly, RecordedIdentification(values), imei);
    // The SIM state is kept so that TestStartProblem can ask for the PIN instead of reporting a
    // missing service centre.
    record.simState = sim;
    return record;
}

CPort_Outcome ScanOnePort(const CDiscovered_Port &port, const QStringList &seenImeis, const CScan_Settings &settings,
                          CWork_Control &control)
{
    CPort_Outcome outcome;
    // "Mobile Logging" ports return an empty outcome without being opened.
    if (HasFriendlyName(port.displayName) && port.displayName.contains(QLatin1String("Mobile Logging")))
        return outcome;
    CSMSSerialPort serial;
    CRegistered_Port registered(control, serial);
    try {
        serial.OpenModem(port.portNumber, settings.timeoutMs);
        outcome.device = IdentifyOpenPort(serial, port, seenImeis, control, outcome.silent);
    } catch (const CSMSException &error) {
        Trace(QStringLiteral("COM%1: %2\n").arg(port.portNumber).arg(error.Message()));
        if (!serial.IsOpen())
            outcome.blocked = BlockedOf(port, error);
    } catch (const CWork_Stopped &) {
        // The port is closed before the stop propagates, so no stopped worker leaves a port open.
        serial.Close();
        throw;
    }
    serial.Close();
    return outcome;
}

// The ports in groups that must be probed one after another, in discovery order.
std::vector<std::vector<int>> PortGroups(const std::vector<CDiscovered_Port> &ports)
{
    // Example: ports 0 and 2 share one USB device and port 1 has none, which gives the groups
    // {0,2} and {1}. A port with no USB device always forms its own group.
    std::vector<std::vector<int>> groups;
    QMap<QString, size_t> groupOfDevice;
    for (size_t i = 0; i < ports.size(); ++i) {
        const QString usb = UsbDeviceOfNode(ports[i].devicePath);
        if (!usb.isEmpty() && groupOfDevice.contains(usb)) {
            groups[groupOfDevice.value(usb)].push_back(int(i));
            continue;
        }
        if (!usb.isEmpty())
            groupOfDevice.insert(usb, groups.size());
        groups.push_back({int(i)});
    }
    return groups;
}

// A worker: takes whole groups until none is left or a stop arrives.
void RunGroups(const std::vector<CDiscovered_Port> &ports, const std::vector<std::vector<int>> &groups,
               std::atomic<size_t> &nextGroup, std::vector<CPort_Outcome> &outcomes, std::atomic<int> &done,
               const CScan_Settings &settings, CWork_Control &control, const CScan_Progress &progress)
{
    try {
        // The post-increment on the atomic hands each group index to exactly one worker. A worker
        // ends when the index it draws is at or beyond the group count.
        for (size_t g = nextGroup++; g < groups.size(); g = nextGroup++) {
            QStringList seen; // a device's own ports repeat its IMEI: skip the work
            for (int index : groups[g]) {
                control.CheckPoint();
                outcomes[size_t(index)] = ScanOnePort(ports[size_t(index)], seen, settings, control);
                // done is set only after ScanOnePort returns. A stop thrown inside it leaves the
                // slot unfinished.
                outcomes[size_t(index)].done = true;
                if (outcomes[size_t(index)].device)
                    seen << outcomes[size_t(index)].device->imei;
                // The atomic increment gives each callback a distinct count. The callback runs on
                // this worker's thread.
                if (progress)
                    progress(++done, int(ports.size()));
            }
        }
    } catch (const CWork_Stopped &) {
    }
}

} // namespace

bool IsRealImei(const QString &imei)
{
    return !imei.trimmed().isEmpty() && imei.trimmed() != u"Undefined";
}

bool HasFriendlyName(const QString &displayName)
{
    // "(COM7)" is 6 characters and "(COM123)" is 8. Longer names that start with "(COM" count as
    // friendly.
    return !(displayName.size() <= 8 && displayName.startsWith(QLatin1String("(COM")));
}

CScan_Result ScanPorts(const std::vector<CDiscovered_Port> &ports, const CScan_Settings &settings,
                       CWork_Control &control, const CScan_Progress &progress)
{
    const auto groups = PortGroups(ports);
    std::vector<CPort_Outcome> outcomes(ports.size());
    std::atomic<size_t> nextGroup{0};
    std::atomic<int> done{0};
    // Example: 3 groups with parallel 8 gives 3 threads. A parallel of 0 or less still gives 1
    // thread, and no ports gives 0 threads.
    const size_t workers = std::min(groups.size(), size_t(std::max(1, settings.parallel)));
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers; ++w)
        threads.emplace_back([&] { RunGroups(ports, groups, nextGroup, outcomes, done, settings, control, progress); });
    for (std::thread &thread : threads)
        thread.join();

    CScan_Result result;
    result.portCount = int(ports.size());
    result.stopped = control.StopRequested();
    QStringList listed;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        const CPort_Outcome &outcome = outcomes[i];
        // Groups can finish out of order. If port 1 is unfinished and port 2 is done, only port 0
        // is reported.
        if (!outcome.done)
            break; // stopped: what a scan one port after another had finished
        if (outcome.blocked)
            result.blocked.push_back(*outcome.blocked);
        if (outcome.silent)
            result.silent.push_back(ports[i]);
        if (!outcome.device)
            continue;
        // Repeats across groups are removed here, and the first one in discovery order wins.
        if (IsRealImei(outcome.device->imei) && listed.contains(outcome.device->imei))
            continue;
        listed << outcome.device->imei;
        result.devices.push_back(*outcome.device);
    }
    return result;
}
