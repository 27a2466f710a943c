/*
 * Applies the wizard's rules to its device rows. Scan discovers the ports, optionally narrows them
 * to one, and hands them to ScanDiscovered. ScanDiscovered resets the shared tables, runs
 * ScanPorts, and records each listed device both in the tables and as a fresh row. Later calls
 * address rows by index into rows, edit the row, and mirror its service centre choice into the
 * shared custom table.
 */
#include "core/devices/device_wizard.h"

#include "core/devices/device_confirmation.h"
#include "core/devices/device_tables.h"
#include "core/devices/sim_pin.h"
#include "core/modem/modem_number.h"
#include "core/modem/port_registry.h"

QString NoDefaultSmscMessage()
{
    return QStringLiteral("Default SMSC Number could not be located for this device.\nPlease enter and Save SMSC number "
                          "manually in \u2018Custom SMSC No.\u2019 Field for this Device.\n\nYou can find SMSC Number in "
                          "\u2018SMS Service Center\u2019 Details in the SMS Settings of your ")
        + kDeviceWord + u'.';
}

QString NotWorkingMessage()
{
    return QStringLiteral("Either no ") + kDeviceWord
        + QStringLiteral(" is connected on this port or selected device is not working properly.");
}

CScan_Result CDevice_Wizard::Scan(CWork_Control &control, const CScan_Progress &progress, int parallel, int onlyPort)
{
    std::vector<CDiscovered_Port> ports = DiscoverPorts({}, pacing_.discoveryPauseMs);
    // An onlyPort of 0 or less keeps every port. A number that was not discovered leaves an empty
    // list and an empty result.
    if (onlyPort > 0)
        std::erase_if(ports, [onlyPort](const CDiscovered_Port &port) { return port.portNumber != onlyPort; });
    return ScanDiscovered(ports, control, progress, parallel);
}

CScan_Result CDevice_Wizard::ScanDiscovered(const std::vector<CDiscovered_Port> &ports, CWork_Control &control,
                                            const CScan_Progress &progress, int parallel)
{
    // Rows from an earlier scan are discarded, so their indexes are no longer valid.
    rows.clear();
    QStringList names;
    for (const CDiscovered_Port &port : ports)
        names << PortName(port.portNumber);
    // The custom table gets one unused entry per port before any identification runs.
    tables_.StartScan(names);
    CScan_Settings settings;
    settings.timeoutMs = std::uint32_t(pacing_.scanTimeoutMs);
    settings.parallel = parallel;
    CScan_Result result = ScanPorts(ports, settings, control, progress);
    // A stopped scan still produces rows for the devices in its completed prefix.
    for (const CDevice_Record &device : result.devices) {
        tables_.AddScanned(device);
        CDevice_Row row;
        row.device = device;
        rows.push_back(row);
    }
    return result;
}

QString CDevice_Wizard::SaveCustomSmsc(int row, bool use, const QString &number)
{
    // at throws std::out_of_range for a bad row. TestStartProblem and ApplyCase check the range
    // first instead.
    CDevice_Row &r = rows.at(size_t(row));
    const QString trimmed = number.trimmed();
    // The number is checked only when it is to be used. Without use it is ignored and the row's
    // default returns.
    if (use && !IsModemNumber(trimmed))
        return kMsgInvalidSmsc;
    SetRowSmsc(r, use, use ? trimmed : r.device.defaultSmsc);
    // The table receives the row's service centre as SetRowSmsc left it.
    tables_.SaveCustomSmsc({r.device.portName, r.device.smsc, use});
    return QString();
}

void CDevice_Wizard::SetMode(int row, EDevice_Mode mode)
{
    rows.at(size_t(row)).device.mode = mode;
}

QString CDevice_Wizard::TestStartProblem(int row, bool customChecked, const QString &customNumber,
                                         const QString &recipient) const
{
    // The checks run in this order, and the first failure is the answer.
    if (row < 0 || row >= int(rows.size()))
        return kMsgSelectValidDevice;
    const CDevice_Row &r = rows[size_t(row)];
    if (r.device.portNumber <= 0)
        return NotWorkingMessage();
    if (customChecked && !IsModemNumber(customNumber.trimmed()))
        return kMsgInvalidSmsc;
    if (!IsModemNumber(recipient.trimmed()))
        return kMsgInvalidTestNumber;
    if (r.device.smsc.isEmpty() && r.device.defaultSmsc.isEmpty())
        return r.device.simState == ESim_State::PinRequired ? kMsgSimPinRequired : NoDefaultSmscMessage();
    if (r.device.mode == EDevice_Mode::None)
        return kMsgBlankMode;
    return QString();
}

QString CDevice_Wizard::ApplyCase(int row, const CTest_Case &testCase, const QString &customField)
{
    if (row < 0 || row >= int(rows.size()))
        return kMsgNoDeviceSelected;
    if (testCase.Custom() && !IsModemNumber(customField.trimmed()))
        return kMsgInvalidSmsc;
    CDevice_Row &r = rows[size_t(row)];
    // A case without a mode keeps the row's current mode.
    if (testCase.Mode() != EDevice_Mode::None)
        r.device.mode = testCase.Mode();
    SetRowSmsc(r, testCase.Custom(), testCase.Custom() ? customField.trimmed() : r.device.defaultSmsc);
    tables_.SaveCustomSmsc({r.device.portName, r.device.smsc, r.device.useCustomSmsc});
    r.checked = true;
    return QString();
}
