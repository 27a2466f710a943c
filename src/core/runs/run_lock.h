#pragma once

#include <QString>

// Tells a run whose process is alive from one whose process is gone, without guessing
// from timestamps: the running process holds an open-file-description lock on one byte
// of a lock file (the byte at the run's id). The kernel drops it when the process ends
// in any way, kill -9 and power loss included, so a run recorded as running whose byte
// is free was interrupted.
class CRun_Lock_File
{
public:
    explicit CRun_Lock_File(QString path);
    ~CRun_Lock_File();
    CRun_Lock_File(const CRun_Lock_File &) = delete;
    CRun_Lock_File &operator=(const CRun_Lock_File &) = delete;

    // Takes the run's byte for this object; false when another holder has it or the
    // file cannot be opened.
    bool Hold(qint64 run);
    void Release(qint64 run);
    // True when some open description (another process, or another object of this
    // one) holds the run's byte.
    bool IsHeld(qint64 run);

private:
    bool Open();

    QString path_;
    int fd_ = -1;
};
