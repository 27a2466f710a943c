/*
 * Runs CheckRunDevices on a background job with copies of the devices and pacing. The failures are
 * collected into shared storage, and Finished is emitted with them when the job ends.
 */
#include "gui/sending/device_check_runner.h"

#include "gui/widgets/background_job.h"

#include <memory>

CDevice_Check_Runner::CDevice_Check_Runner(QObject *parent) : QObject(parent), job(new CBackground_Job(this)) {}

bool CDevice_Check_Runner::Running() const
{
    return job->Running();
}

void CDevice_Check_Runner::Start(std::vector<CRun_Device> devices, const CPacing &pacing)
{
    auto failures = std::make_shared<std::vector<CDevice_Check_Failure>>();
    job->Start([devices = std::move(devices), pacing, failures] { *failures = CheckRunDevices(devices, pacing); },
               [this, failures] { emit Finished(*failures); });
}
