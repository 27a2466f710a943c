#pragma once

// The inputs of `bulksms send`: port arguments, the numbers file, the
// exclusion file.

#include "recipients/import_counters.h"
#include "recipients/recipient_list.h"
#include "sending/send_options.h"
#include "sending/send_run.h"

#include <QString>
#include <QStringList>

#include <vector>

// "COMn[:pdu|:text][:smsc=NUMBER]": the device, or an error text.
std::optional<CRun_Device> ParsePortArgument(const QString &argument, QString *error);

// The values of every occurrence of "--name" in the arguments.
QStringList RepeatedOption(const QStringList &args, const QString &name);

// One number a line, or number TAB message. Numbers pass the recipient rules with the
// run's duplicate and exclusion switches; a row without its own message gets
// `message`. Empty lines are passed over.
bool ReadNumbersFile(const QString &path, const QString &message, const CSend_Options &options,
                     const CExclusion_Numbers &exclusion, std::vector<CRun_Input_Row> *rows,
                     ImportCounters *counters, QString *error);

// One number a line, normalised as the lists in force are (LoadExclusionFile).
bool ReadExclusionFile(const QString &path, CExclusion_Numbers *exclusion, QString *error);

// A duration: "30", "30s", "2m", "1h", "500ms".
int ParseDurationMs(const QString &text);

// A cell of --rows-out: tabs, line breaks and backslashes escaped so a row stays a line.
QString EscapeCell(const QString &cell);
