#pragma once

#include "core/app/result.h"

#include <QString>

// The file an export replaces. The writers write a temporary file in the same
// folder; only a complete file takes the final name (an atomic rename), so a failed
// or abandoned export leaves the old file as it was.
class CExport_Target
{
public:
    explicit CExport_Target(QString finalPath);
    ~CExport_Target(); // removes the temporary file unless committed
    CExport_Target(const CExport_Target &) = delete;
    CExport_Target &operator=(const CExport_Target &) = delete;

    // An existing file must open for reading and writing (a file another program
    // holds locked, or a read-only one, fails) with the system's text.
    CResult CheckWritable() const;
    // Creates the temporary file; fails with the system's text when the folder refuses it.
    CResult Prepare();
    const QString &TempPath() const { return temp_; }
    const QString &FinalPath() const { return final_; }
    QString Folder() const;
    // Gives the temporary file the final name, with the old file's permissions or
    // the usual ones for a new file.
    CResult Commit();

private:
    QString final_;
    QString temp_;
    bool committed_ = false;
};
