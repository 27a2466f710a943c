#pragma once

#include <QString>

#include <functional>
#include <optional>

// A list file a command reads (numbers, exclusion numbers), of any length: UTF-16LE
// with its mark (the program's own files), UTF-8, or Windows-1252. One final line
// break, which editors add, is dropped. (Messages come through ReadMessageFile.)
std::optional<QString> ReadListFile(const QString &path, QString *error);

// The entries of a numbers file as `bulksms send` takes it: one number a line, or
// number TAB message. Blank lines are skipped and a CR before the line feed dropped;
// `message` is empty when the line has none.
void ForEachNumberLine(const QString &text,
                       const std::function<void(const QString &number, const QString &message)> &onEntry);
