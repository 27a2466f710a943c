#pragma once

#include "core/devices/device_record.h"
#include "core/modem/sms_exception.h"

#include <QString>

#include <functional>
#include <optional>

class CSMSSerialPort;

inline const QString kMsgSimPinRequired = QStringLiteral("SIM PIN required");
inline const QString kMsgSimPukRequired = QStringLiteral("SIM PUK required");

// "SIM PIN required" or "SIM PUK required" for a locked SIM, else empty.
QString SimLockText(ESim_State state);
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

enum class EPin_Outcome { NotNeeded, Accepted, Wrong, Blocked, NotLocked, NotAPin, Cancelled };

struct CPin_Result
{
    EPin_Outcome outcome = EPin_Outcome::Cancelled;
    std::optional<int> attemptsLeft; // after a wrong PIN, where the modem tells
};

// Asked for the PIN with the attempts left where the modem tells; nothing cancels.
using CPin_Asker = std::function<std::optional<QString>(std::optional<int> attemptsLeft)>;

// The whole unlock dialogue on an open port that answered "AT": reads the SIM
// state and, only when the SIM wants its PIN, asks for it and sends it once. A
// PUK is never asked for. Throws CSMSException when the port fails.
CPin_Result UnlockSim(CSMSSerialPort &port, const CPin_Asker &askPin);
// What to tell the user about an unlock.
QString PinOutcomeText(const CPin_Result &result);

// What unlocking the SIM of a port came to: the dialogue's result, the
// identification read again after an accepted PIN (when asked for), or the
// port's failure.
struct CPin_Unlock
{
    CPin_Result result;
    std::optional<CIdentification> identification;
    std::optional<CSMSException> failure;
};
enum class EAfter_Unlock { Nothing, ReadIdentification };
// The unlock of a port for the window and the command line: opens the port, checks
// that it answers "AT", runs UnlockSim and closes the port again. ReadIdentification
// reads the identification once the PIN is taken, since the SIM's service centre
// can now be read: for a caller that keeps device records.
CPin_Unlock UnlockOnPort(int portNumber, std::uint32_t timeoutMs, const CPin_Asker &ask, EAfter_Unlock after);
