#pragma once

#include <QString>

// The product's own words shared by several windows.
inline const QString kProductName = QStringLiteral("ZENQ Doro RUV for USB Modems");
// What the windows call a device ("Selected USB Modem :", "USB Modem Connection Wizard").
inline const QString kDeviceWord = QStringLiteral("USB Modem");
inline const QString kMsgInvalidName = QStringLiteral("Please enter a valid name.");
inline const QString kMsgFileAccessError = QStringLiteral("Error in file accessing.");
// A file that could not be written whole (an export, a device test report).
inline const QString kMsgFileWriteError = QStringLiteral("Error in file.\n\nOR\n\nThere is not enough space on the disk.");
inline const QString kMsgPleaseWait = QStringLiteral("It may take a while, Please wait...");

// The status of a message the modem confirmed: the sent-items store, the device tests
// and the export's success filter all read and write this text.
inline const QString kStatusSent = QStringLiteral("Message sent successfully.");
inline const QString kStatusSentToDevice = QStringLiteral("Message sent to device.");
