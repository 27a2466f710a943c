#include "gui/devices/device_activity.h"

#include "gui/widgets/background_job.h"

CDevice_Activity::CDevice_Activity(QObject *owner)
    : QObject(owner), control_(new CWork_Control), job_(new CBackground_Job(this))
{
    // The control is replaced at each start; the hook reads the current one.
    job_->SetCancelHook([this] { control_->RequestStop(); });
}

CDevice_Activity::~CDevice_Activity()
{
    // The work holds the control: it ends before the control goes.
    job_->Cancel();
    job_->Join();
}

bool CDevice_Activity::Start(EKind kind, std::function<void(CWork_Control &)> work, std::function<void()> done)
{
    if (Busy())
        return false;
    kind_ = kind;
    control_ = std::make_unique<CWork_Control>();
    CWork_Control *control = control_.get();
    job_->Start([control, work = std::move(work)] { work(*control); },
                [this, done = std::move(done)] {
                    kind_ = EKind::None;
                    if (done)
                        done();
                    emit finished();
                });
    return true;
}

void CDevice_Activity::Post(std::function<void()> f)
{
    job_->Post(std::move(f));
}

void CDevice_Activity::Ask(const std::function<void()> &f)
{
    job_->Ask(f);
}

void CDevice_Activity::StopAndWait()
{
    if (!Busy())
        return;
    job_->Cancel();
    job_->CompleteNow();
}
