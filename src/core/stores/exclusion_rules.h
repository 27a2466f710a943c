#pragma once

#include "core/app/product.h"
#include "core/recipients/number_rules.h"

#include <QSet>
#include <QString>
#include <QStringList>

inline const QString kMsgAnotherName = QStringLiteral("Please enter the another name.");
inline const QString kMsgListNameExists = QStringLiteral("List name already exists.");
inline const QString kIndexListName = QStringLiteral("ExListIndex");
inline constexpr int kMaxListNameLength = 50;

// The refusal text for a new list name, or an empty text to accept it. The name is
// trimmed first; `available` are the existing lists (compared without regard to case).
QString CheckNewListName(const QString &name, const QStringList &available);

// True for a name a list file may have: what CheckNewListName lets through, so a
// name read from a file can never lead outside the lists' folder.
bool IsStorableListName(const QString &name);

// The number an exclusion line stands for: normalised as recipient numbers are, so
// "98765 43210" in a list excludes the recipient 9876543210. Lists keep their lines
// as typed; the set a run consults holds these keys.
QString ExclusionKey(const QString &line);

// The refusal text for a number typed into a list ("Please enter a valid phone
// number." or "Entered number already exists."), or an empty text to accept.
// `keysInList` are the ExclusionKey of the numbers already in the list.
QString CheckExclusionNumber(const QString &typed, const QSet<QString> &keysInList);
