#pragma once

#include <QString>

// Numbers that go into AT commands (AT+CMGS="...", AT+CSCA="...") and PDU
// addresses: 1 to 20 digits with at most one leading "+". Anything else could end the
// quoted argument or the command line, so it is refused before it is written.

// The trimmed number when it is one; an empty text otherwise.
QString CheckedModemNumber(const QString &number);
bool IsModemNumber(const QString &trimmedNumber);
