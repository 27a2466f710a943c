#pragma once

#include "devices/device_record.h"

#include <QString>

#include <optional>

class CSMSSerialPort;

inline const QString kMsgSimPinRequired = QStringLiteral("SIM PIN required");

// "AT+CPIN?": what the SIM waits for. Unknown when the modem does not say.
ESim_State ReadSimState(CSMSSerialPort &port);
// The SIM state of one "+CPIN: ..." reply text.
ESim_State ParseSimState(const QString &reply);
// PIN attempts left where the modem tells ("AT+CPINR" of 27.007), else nothing.
std::optional<int> PinAttemptsLeft(CSMSSerialPort &port);
// A PIN is 4 to 8 digits.
bool IsPinShaped(const QString &pin);
// Sends the PIN once. Echo is switched off first so that neither the reply nor
// the trace ever carries the PIN. True when the modem accepted it.
bool EnterPin(CSMSSerialPort &port, const QString &pin);
