#pragma once

#include <QString>

// The one check of a destination or service centre number, wherever one is taken:
// numbers that go into AT commands (AT+CMGS="...", AT+CSCA="...") and PDU addresses
// are 1 to 20 digits with at most one leading "+" (20: what an address field carries).
// Anything else could end the quoted argument or the command line, so it is refused
// before it is written. A recipient list's own number rules come before this one.

// The trimmed number when it is one; an empty text otherwise.
QString CheckedModemNumber(const QString &number);
bool IsModemNumber(const QString &trimmedNumber);
