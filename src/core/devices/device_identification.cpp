/*
 * Turns a modem's identification replies into a device record. RecordIdentification checks and
 * resets an already open port, identifies it, and looks up its display name among the listed
 * serial devices. It then trims each value to its first line through RecordedIdentification,
 * builds the record with DeviceRecordOf and stores it in the tables.
 */
#include "core/devices/device_identification.h"

#include "core/devices/device_row.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "core/modem/at_commands.h"
#include "core/modem/modem_identification.h"
#include "core/modem/port_discovery.h"
#include "core/modem/port_registry.h"
#include "core/modem/serial_port.h"
#include "core/modem/sms_exception.h"

namespace {

QString FirstLine(const QString &value)
{
    // Cuts at whichever comes first, a newline or "||", then trims; e.g. "Nokia||x\nmore" gives
    // "Nokia", " 12,0 \nOK" gives "12,0", and with neither present the whole value is trimmed.
    qsizetype end = value.indexOf(u'\n');
    const qsizetype separator = value.indexOf(QStringLiteral("||"));
    if (separator >= 0 && (end < 0 || separator < end))
        end = separator;
    return (end < 0 ? value : value.left(end)).trimmed();
}

} // namespace

CIdentification RecordedIdentification(const CIdentification &values)
{
    return {FirstLine(values.manufacturer), FirstLine(values.model),        FirstLine(values.smsModes),
            FirstLine(values.defaultSmsc),  FirstLine(values.operatorCode), FirstLine(values.signalQuality)};
}

CDevice_Record DeviceRecordOf(int portNumber, const QString &portDetails, bool friendlyName,
                              const CIdentification &values, const QString &imei)
{
    CDevice_Record record;
    record.portNumber = portNumber;
    record.portName = PortName(portNumber);
    record.portDetails = portDetails;
    record.devicePath = DevicePathOfPort(portNumber);
    record.deviceDetails = DeviceDetailsText(values, friendlyName);
    record.imei = imei;
    record.identification = values;
    record.mode = InitialMode(values.smsModes);
    // Known from the identification already, so that the mode drop-down of a row
    // not yet loaded offers only what its device supports.
    record.supportedModes = u';' + ModeChoices(values.smsModes).join(u';') + u';';
    record.defaultSmsc = values.defaultSmsc;
    // The service centre in use starts as the device's own default with custom off, until a custom
    // number is applied to the row.
    record.smsc = values.defaultSmsc;
    record.useCustomSmsc = false;
    return record;
}

CDevice_Record RecordIdentification(CSMSSerialPort &port, CDevice_Tables &tables)
{
    const int portNumber = port.PortNumber();
    if (!CheckConnection(port))
        throw CSMSException(CSMSException::kNoModemResponse, QString());
    ResetModem(port);
    const CIdentification values = IdentifyModemKeepOpen(port);
    std::vector<int> namedPorts;
    QStringList names;
    ListSerialDevices(namedPorts, names);
    // Only this port is merged, and its entry is taken from the front of the result.
    const auto merged = MergePortNames({portNumber}, namedPorts, names);
    const QString details = merged.front().displayName;
    // A display name of at most 8 characters starting "(COM", e.g. "(COM12)" with 7, counts as a
    // bare port name rather than a friendly one.
    const bool friendly = !(details.size() <= 8 && details.startsWith(QStringLiteral("(COM")));
    // The record is built with an empty IMEI.
    CDevice_Record record = DeviceRecordOf(portNumber, details, friendly, RecordedIdentification(values), QString());
    tables.StoreIdentified(record);
    return record;
}
