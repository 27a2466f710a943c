#include "sending/device_check_runner.h"

#include <QMetaObject>
#include <QPointer>

CDevice_Check_Runner::CDevice_Check_Runner(QObject *parent) : QObject(parent)
{
}

CDevice_Check_Runner::~CDevice_Check_Runner()
{
    if (worker.joinable())
        worker.join();
}

void CDevice_Check_Runner::Start(std::vector<CRun_Device> devices, const CPacing &pacing)
{
    if (worker.joinable())
        worker.join();
    done = false;
    worker = std::thread([this, devices = std::move(devices), pacing] {
        auto failures = CheckRunDevices(devices, pacing);
        QMetaObject::invokeMethod(
            this,
            [this, failures = std::move(failures)] {
                done = true;
                emit Finished(failures);
            },
            Qt::QueuedConnection);
    });
}
