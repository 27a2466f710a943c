#pragma once

#include <QString>

// The refusal texts of the number checks, shared by every way of adding recipients.
inline const QString kMsgInvalidNumber = QStringLiteral("Please enter a valid phone number.");
inline const QString kMsgNumberExists = QStringLiteral("Entered number already exists.");
inline const QString kMsgNumberExcluded = QStringLiteral("Entered number is in exclusion list.");

// Longest number the list takes (20 is allowed).
inline constexpr int kMaxNumberLength = 20;

// Removes "-", " ", "(" and ")" anywhere, then drops a decimal tail that is empty or
// all zeros (a spreadsheet cell 919876543210.0 becomes 919876543210). Any other
// tail keeps its "." so that the character test refuses the number.
QString NormaliseNumber(const QString &raw);

// True when the number (trimmed) must be refused: empty, a "+" after the first
// position, longer than 20 characters, or a character other than digits, "+", "-".
bool HasInvalidNumberCharacters(const QString &number);
