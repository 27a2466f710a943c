#pragma once

#include "core/app/result.h"

#include <QByteArray>
#include <QString>

// Reads one stream of an OLE2 compound file (an .xls workbook keeps its records in
// the stream "Workbook"). Stream names compare without regard to letter case.
// Streams larger than `cap` are refused rather than read.
CResult ReadCompoundStream(const QString &path, const QString &streamName, qint64 cap, QByteArray &out);
// The same over bytes already in memory.
CResult ReadCompoundStreamFromMemory(const QByteArray &file, const QString &streamName, qint64 cap,
                                     QByteArray &out);
