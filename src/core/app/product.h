#pragma once

#include <QString>

// The product's own words shared by several windows.
inline const QString kProductName = QStringLiteral("ZENQ Doro RUV for USB Modems");
// What the windows call a device ("Selected USB Modem :", "USB Modem Connection Wizard").
inline const QString kDeviceWord = QStringLiteral("USB Modem");
inline const QString kMsgInvalidName = QStringLiteral("Please enter a valid name.");
inline const QString kMsgFileAccessError = QStringLiteral("Error in file accessing.");

// Marker that stands for a line feed inside one record of the data-folder stores.
inline const QString kLineBreakMarker = QStringLiteral("|AP*|DX/");
