#pragma once

#include "core/devices/device_record.h"
#include "core/devices/quota_table.h"

#include <QString>

#include <vector>

// The texts built from device records that users and other parts of the program
// read back: they are data, byte for byte.

// The labelled values of a device's identification entry, in entry order:
// "COM Port :", "Com Port Details :", then the six of the identification.
std::vector<CLabelled_Value> IdentificationEntryFields(const CDevice_Record &record);
// "COMn||" + each field as "<label> <value>\n": "COMn||COM Port : COMn\nCom Port
// Details : <details>\n" + the identification report.
QString IdentificationEntry(const CDevice_Record &record);
// The entry as the test report shows it: "||" turned into line feeds, then every
// line feed into carriage return and line feed.
QString DisplayedEntry(const QString &entry);

// One device's block of the connected device details report.
QString ConnectedDeviceBlock(const CDevice_Record &device);
QString ConnectedDeviceReport(const std::vector<CDevice_Record> &devices);

// A confirmed device's quota line: Auto and chosen (";COMn;<details>;Auto;Auto;Y;\n").
CQuota_Line QuotaLine(const CDevice_Record &device);

// The device list's second column for a port without a friendly name:
// "<model> Modem at COMn", or "Unknown Device on COMn" when the model is empty.
QString UnnamedPortDetails(const QString &model, const QString &portName);
// The device list's third column: manufacturer, a space, model; for a port
// without a friendly name the model loses every occurrence of the manufacturer.
QString DeviceDetailsText(const CIdentification &values, bool friendlyName);
// The mode a freshly scanned device starts with: text only when that is all it offers.
EDevice_Mode InitialMode(const QString &supportedSmsMode);
