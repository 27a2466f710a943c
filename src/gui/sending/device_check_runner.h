#pragma once

#include "sending/device_check.h"

#include <QObject>

#include <thread>
#include <vector>

// Runs the device check on a worker thread and answers on the window's thread with
// Finished. The window shows the please-wait window meanwhile; the worker touches no
// widget.
class CDevice_Check_Runner : public QObject
{
    Q_OBJECT
public:
    explicit CDevice_Check_Runner(QObject *parent = nullptr);
    ~CDevice_Check_Runner() override; // joins the worker

    bool Running() const { return worker.joinable() && !done; }
    void Start(std::vector<CRun_Device> devices, const CPacing &pacing);

signals:
    void Finished(const std::vector<CDevice_Check_Failure> &failures);

private:
    std::thread worker;
    bool done = true;
};
