#pragma once

#include "core/devices/work_control.h"

#include <QObject>

#include <functional>
#include <memory>

class CBackground_Job;

// The one device activity of a wizard window at a time (scan, details, test,
// confirmation): a background job with its own ports that never touches a widget.
// What it reports is run on the window's thread; a question it asks waits there
// for the answer.
class CDevice_Activity : public QObject
{
    Q_OBJECT
public:
    enum class EKind { None, Scan, Details, Test, Confirm };

    explicit CDevice_Activity(QObject *owner);
    ~CDevice_Activity() override; // stops a running activity and waits for it

    EKind Kind() const { return kind_; }
    bool Busy() const { return kind_ != EKind::None; }
    CWork_Control &Control() { return *control_; }

    // Starts `work` unless an activity runs; `done` runs on the owner's thread
    // once the work has ended and its ports are closed.
    bool Start(EKind kind, std::function<void(CWork_Control &)> work, std::function<void()> done);
    // From the work: runs `f` on the owner's thread later.
    void Post(std::function<void()> f);
    // From the work: runs `f` on the owner's thread and waits for it.
    void Ask(const std::function<void()> &f);
    // From the owner's thread: stops the work and waits until it has ended
    // (its `done` then runs at once). Never call while the work asks.
    void StopAndWait();

signals:
    void finished();

private:
    EKind kind_ = EKind::None;
    std::unique_ptr<CWork_Control> control_;
    CBackground_Job *job_;
};
