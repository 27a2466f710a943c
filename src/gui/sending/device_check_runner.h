#pragma once

#include "core/sending/device_check.h"

#include <QObject>

#include <vector>

class CBackground_Job;

// Runs the device check on a background job and answers on the window's thread with
// Finished. The window shows the please-wait window meanwhile; the work touches no
// widget.
class CDevice_Check_Runner : public QObject
{
    Q_OBJECT
public:
    explicit CDevice_Check_Runner(QObject *parent = nullptr);

    bool Running() const;
    void Start(std::vector<CRun_Device> devices, const CPacing &pacing);

signals:
    void Finished(const std::vector<CDevice_Check_Failure> &failures);

private:
    CBackground_Job *job; // a child: its end waits for a check still running
};
