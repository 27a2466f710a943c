#pragma once

#include <QFile>
#include <QString>

#include <malloc.h>

// Resident memory of this process in MB, after handing freed heap back.
inline double ResidentMb()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

// A distinct 12-digit number per index.
inline QString BenchNumber(qsizetype i)
{
    return QStringLiteral("9198%1").arg(i, 8, 10, QLatin1Char('0'));
}
