#include "devices/device_activity.h"

#include <QCoreApplication>
#include <QMetaObject>

CDevice_Activity::CDevice_Activity(QObject *owner) : QObject(owner), owner_(owner), control_(new CWork_Control) {}

CDevice_Activity::~CDevice_Activity()
{
    if (thread_.joinable()) {
        control_->RequestStop();
        thread_.join();
    }
}

bool CDevice_Activity::Start(EKind kind, std::function<void(CWork_Control &)> work, std::function<void()> done)
{
    if (Busy())
        return false;
    kind_ = kind;
    control_ = std::make_unique<CWork_Control>();
    CWork_Control *control = control_.get();
    pendingDone_ = std::move(done);
    thread_ = std::thread([this, control, work = std::move(work)] {
        work(*control);
        QMetaObject::invokeMethod(this, [this] { Finish(std::move(pendingDone_)); }, Qt::QueuedConnection);
    });
    return true;
}

void CDevice_Activity::Finish(std::function<void()> done)
{
    if (kind_ == EKind::None)
        return; // already finished by StopAndWait
    if (thread_.joinable())
        thread_.join();
    kind_ = EKind::None;
    pendingDone_ = nullptr;
    if (done)
        done();
    emit finished();
}

void CDevice_Activity::Post(std::function<void()> f)
{
    QMetaObject::invokeMethod(owner_, std::move(f), Qt::QueuedConnection);
}

void CDevice_Activity::Ask(const std::function<void()> &f)
{
    QMetaObject::invokeMethod(owner_, f, Qt::BlockingQueuedConnection);
}

void CDevice_Activity::StopAndWait()
{
    if (!Busy())
        return;
    control_->RequestStop();
    if (thread_.joinable())
        thread_.join();
    // Reports the worker posted before it ended still arrive; run them first.
    QCoreApplication::sendPostedEvents(owner_);
    QCoreApplication::sendPostedEvents(this);
    Finish(std::move(pendingDone_));
}
