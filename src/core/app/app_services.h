#pragma once

#include <QString>

// Name check for a user-named list file (without folder and extension).
bool IsValidListName(const QString &name);

// Characters the list-name dialogs refuse before they call IsValidListName.
bool HasForbiddenNameCharacters(const QString &name);

// The user-facing text for a failed file operation, from the system's error text.
QString FileErrorText(const QString &fileError);

// Every CR LF pair becomes a single LF; a lone CR or LF stays.
QString FoldLineBreaks(const QString &text, int *pairsReplaced = nullptr);
// FoldLineBreaks as PDU-mode submission applies it: traces the length before, the
// pairs replaced and the length after.
QString FoldLineBreaksTraced(const QString &text);
