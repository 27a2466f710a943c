#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

#include <cstdlib>
#include <unistd.h>

// A data folder of the test program's own (BULKSMS_DATA_DIR), made before anything asks
// for it and removed when the program ends. `name` goes into the folder's name.
inline QString MakeTestDataRoot(const char *name)
{
    QByteArray folder = QByteArray("/tmp/bulksms-") + name + "-XXXXXX";
    static QString path;
    path = QString::fromLocal8Bit(::mkdtemp(folder.data()));
    ::setenv("BULKSMS_DATA_DIR", folder.constData(), 1);
    std::atexit([] { QDir(path).removeRecursively(); });
    return path;
}
