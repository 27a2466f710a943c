#pragma once

#include "core/app/result.h"

#include <QString>
#include <QtGlobal>

#include <functional>

// A list file a command reads (numbers, exclusion numbers), read as every user text
// file is (ReadUserTextFile), up to kMaxListFileBytes: a million rows of long
// messages stay well below it. (Messages come through ReadMessageFile.)
inline constexpr qint64 kMaxListFileBytes = qint64(512) * 1024 * 1024;

CResult_Of<QString> ReadListFile(const QString &path);

// The entries of a numbers file as `bulksms send` takes it: one number a line, or
// number TAB message. Blank lines are skipped and a CR before the line feed dropped;
// `message` is empty when the line has none.
void ForEachNumberLine(const QString &text,
                       const std::function<void(const QString &number, const QString &message)> &onEntry);
