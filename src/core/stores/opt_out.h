#pragma once

#include "core/stores/exclusion_store.h"

#include <QString>
#include <QStringList>

// Replies that ask for no more messages: their senders go into the exclusion list
// "Opt-out", which is created and put in force when missing, so that no later run
// messages them. The user may still edit the list like any other.

inline const QString kOptOutListName = QStringLiteral("Opt-out");

// The opt-out words, case-folded: BULKSMS_OPT_OUT_WORDS (comma separated) when set,
// else (also when it names no word) STOP, STOPALL, UNSUBSCRIBE, CANCEL, END and QUIT.
QStringList OptOutWords();

// True when the text, trimmed and case-folded, is one of the words.
bool IsOptOutText(const QString &text, const QStringList &words);

// Adds the number to the "Opt-out" list (once) and makes sure the list is in force.
// Safe from several threads and processes at once.
CResult AddOptOut(const CExclusion_Store &store, const QString &number);
