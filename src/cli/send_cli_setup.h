#pragma once

// The inputs of `bulksms send`: port arguments, the numbers file, the
// exclusion file.

#include "core/app/result.h"
#include "core/recipients/import_counters.h"
#include "core/recipients/recipient_list.h"
#include "core/sending/send_options.h"
#include "core/sending/send_run.h"

#include <QString>
#include <QStringList>

#include <vector>

// "COMn[:pdu|:text][:smsc=NUMBER]": the device, or what is wrong with the argument.
CResult_Of<CRun_Device> ParsePortArgument(const QString &argument);

// The values of every occurrence of "--name" in the arguments.
QStringList RepeatedOption(const QStringList &args, const QString &name);

// One number a line, or number TAB message. Numbers pass the recipient rules with the
// run's duplicate and exclusion switches; a row without its own message gets
// `message`. Empty lines are passed over. `counters` count what the rules refused.
CResult_Of<std::vector<CRun_Input_Row>> ReadNumbersFile(const QString &path, const QString &message,
                                                        const CSend_Options &options,
                                                        const CExclusion_Numbers &exclusion,
                                                        ImportCounters &counters);

// One number a line, normalised as the lists in force are (LoadExclusionFile); they
// replace `exclusion` once the whole file is read.
CResult ReadExclusionFile(const QString &path, CExclusion_Numbers &exclusion);

// A duration: "30", "30s", "2m", "1h", "500ms".
int ParseDurationMs(const QString &text);

// A cell of --rows-out: tabs, line breaks and backslashes escaped so a row stays a line.
QString EscapeCell(const QString &cell);
