/*
 * Builds the fixed-format texts read back from device records. These include identification
 * entries with "||" after the port name, the connected-device report with CRLF line ends, quota
 * lines, device-list column texts and a new device's mode. Every function works only on its
 * arguments.
 */
#include "core/devices/device_texts.h"

namespace {
const QString kCrLf2 = QStringLiteral("\r\n\r\n");
}

std::vector<CLabelled_Value> IdentificationEntryFields(const CDevice_Record &record)
{
    std::vector<CLabelled_Value> fields{{QStringLiteral("COM Port :"), record.portName},
                                        {QStringLiteral("Com Port Details :"), record.portDetails}};
    for (CLabelled_Value &field : IdentificationFields(record.identification))
        fields.push_back(std::move(field));
    return fields;
}

QString IdentificationEntry(const CDevice_Record &record)
{
    QString entry = record.portName + QStringLiteral("||");
    for (const CLabelled_Value &field : IdentificationEntryFields(record))
        entry += field.label + u' ' + field.value + u'\n';
    return entry;
}

QString DisplayedEntry(const QString &entry)
{
    QString text = entry;
    // The order matters: "||" becomes "\n" first so that it is also widened. For example,
    // "COM3||COM Port : COM3\n" becomes "COM3\r\nCOM Port : COM3\r\n".
    text.replace(QStringLiteral("||"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text;
}

QString ConnectedDeviceBlock(const CDevice_Record &d)
{
    QString block = QStringLiteral("\r\nConnected Device Details:\r\n--------------------------------\r\n\r\n");
    block += QStringLiteral("Port: ") + d.portName + kCrLf2;
    block += QStringLiteral("Port Details: ") + d.portDetails + kCrLf2;
    block += QStringLiteral("Device Details: ") + d.deviceDetails + kCrLf2;
    block += QStringLiteral("Default SMSC No.: ") + d.defaultSmsc + kCrLf2;
    // The custom line appears only when the custom number is in use.
    if (d.useCustomSmsc)
        block += QStringLiteral("Custom SMSC No.: ") + d.smsc + kCrLf2;
    block += QStringLiteral("SMS Mode: ") + DeviceModeText(d.mode) + kCrLf2;
    block += QStringLiteral("Operator: ") + d.identification.operatorCode + kCrLf2;
    block += QStringLiteral("Signal: ") + d.identification.signalQuality + kCrLf2;
    block += QStringLiteral("\r\n");
    return block;
}

QString ConnectedDeviceReport(const std::vector<CDevice_Record> &devices)
{
    QString report;
    for (const CDevice_Record &device : devices)
        report += ConnectedDeviceBlock(device);
    return report;
}

CQuota_Line QuotaLine(const CDevice_Record &device)
{
    return {device.portName, device.portDetails, false, 0, true};
}

QString UnnamedPortDetails(const QString &model, const QString &portName)
{
    if (model.isEmpty())
        return QStringLiteral("Unknown Device on ") + portName;
    return model + QStringLiteral(" Modem at ") + portName;
}

QString DeviceDetailsText(const CIdentification &values, bool friendlyName)
{
    QString model = values.model;
    if (!friendlyName && !values.manufacturer.isEmpty())
        model = model.remove(values.manufacturer).trimmed();
    return values.manufacturer + u' ' + model;
}

EDevice_Mode InitialMode(const QString &supportedSmsMode)
{
    // Anything other than exactly "Text Mode", including an empty string, starts in PDU mode.
    return supportedSmsMode == u"Text Mode" ? EDevice_Mode::Text : EDevice_Mode::Pdu;
}
