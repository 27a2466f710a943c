/*
 * Renders a device row as the list's 13 tab-joined columns and finds rows by port name or by
 * run-device entry text. Column maps each index to a record field, with column 8 as "Y" or "N" and
 * any out-of-range index as an empty text, while SetRowSmsc keeps columns 3, 8 and 12 in step.
 */
#include "core/devices/device_row.h"

QString CDevice_Row::Column(int column) const
{
    switch (column) {
    case 0: return device.portName;
    case 1: return device.portDetails;
    case 2: return device.deviceDetails;
    case 3: return device.smsc;
    case 4: return device.imei;
    case 5: return DeviceModeText(device.mode);
    case 6: return device.defaultSmsc;
    case 7: return device.supportedModes;
    case 8: return device.useCustomSmsc ? QStringLiteral("Y") : QStringLiteral("N");
    case 9: return device.identification.operatorCode;
    case 10: return device.identification.signalQuality;
    case 11: return history;
    case 12: return lastSmsc;
    default: return QString();
    }
}

QString CDevice_Row::Line() const
{
    QStringList columns;
    // Always 13 fields, empty ones included, so a row with no history still yields 12 tabs.
    for (int c = 0; c < kDeviceColumnCount; ++c)
        columns << Column(c);
    return columns.join(u'\t');
}

void SetRowSmsc(CDevice_Row &row, bool useCustom, const QString &number)
{
    row.device.useCustomSmsc = useCustom;
    row.device.smsc = number;
    // Switching back to the default leaves the last custom number in lastSmsc, so it can be
    // offered again.
    if (useCustom)
        row.lastSmsc = number;
}

int FindRowOfPort(const std::vector<CDevice_Row> &rows, const QString &portName)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].device.portName == portName)
            return int(i);
    }
    return -1;
}

int FindRowOfEntry(const std::vector<CDevice_Row> &rows, const QString &entryText)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows with an empty port name are skipped, since " - " alone could otherwise match an
        // entry, and the " - " suffix keeps COM1 off "COM11 - ...".
        if (!rows[i].device.portName.isEmpty() && entryText.startsWith(rows[i].device.portName + QStringLiteral(" - ")))
            return int(i);
    }
    return -1;
}

QStringList ModeChoices(const QString &supportedSmsMode)
{
    // Exact matches only: "PDU Mode" offers just PDU, while an empty or combined value offers both
    // modes.
    if (supportedSmsMode == u"PDU Mode")
        return {QStringLiteral("PDU Mode")};
    if (supportedSmsMode == u"Text Mode")
        return {QStringLiteral("Text Mode")};
    return {QStringLiteral("PDU Mode"), QStringLiteral("Text Mode")};
}

