#pragma once

#include "core/app/product.h"
#include "core/modem/modem_identification.h"

#include <QString>

// The SMS mode of a device as the device tables keep it: 1 PDU, 2 text, 0 none
// (the "All Device" entry, or a row whose mode is not settled).
enum class EDevice_Mode { None = 0, Pdu = 1, Text = 2 };

// "PDU Mode", "Text Mode" or "".
QString DeviceModeText(EDevice_Mode mode);
// The mode a mode text names; None for anything else.
EDevice_Mode DeviceModeOfText(const QString &text);

inline const QString kAllDevice = QStringLiteral("All Device");
inline constexpr int kMaxChosenDevices = 32;
inline const QString kMsgSelectValidDevice = QStringLiteral("Please select a valid device.");

// What the SIM asks for before the device can send (AT+CPIN?).
enum class ESim_State { Unknown, Ready, PinRequired, PukRequired, OtherCode };

// One device as the wizard found and configured it: what the device list shows
// of it, and what a run needs to send through it.
struct CDevice_Record
{
    int portNumber = 0;
    QString portName;      // "COMn"
    QString portDetails;   // the friendly name, or "<model> Modem at COMn"
    QString devicePath;    // the device node behind the made-up port name
    QString deviceDetails; // manufacturer, a space, model
    QString imei;
    CIdentification identification;
    EDevice_Mode mode = EDevice_Mode::None;
    QString defaultSmsc;   // read from the device
    QString smsc;          // the number that will be used (default or custom)
    bool useCustomSmsc = false;
    ESim_State simState = ESim_State::Unknown;
    QString supportedModes = QStringLiteral(";PDU Mode;Text Mode;");
    // Messages the device may still send in quota mode; kNoQuota when unset.
    static constexpr int kNoQuota = -1;
    int quota = kNoQuota;

    // The service centre a message carries: the custom number when in use.
    QString CustomSmsc() const { return useCustomSmsc ? smsc : QString(); }
    // Run-device list and selector text: port name + " - " + port details.
    QString RunDeviceText() const { return portName + QStringLiteral(" - ") + portDetails; }
};
