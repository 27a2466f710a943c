#pragma once

#include "devices/work_control.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <thread>

// The one device activity of a wizard window at a time (scan, details, test,
// confirmation): a worker thread with its own ports that never touches a widget.
// What it reports is run on the window's thread; a question it asks waits there
// for the answer.
class CDevice_Activity : public QObject
{
    Q_OBJECT
public:
    enum class EKind { None, Scan, Details, Test, Confirm };

    explicit CDevice_Activity(QObject *owner);
    ~CDevice_Activity() override;

    EKind Kind() const { return kind_; }
    bool Busy() const { return kind_ != EKind::None; }
    CWork_Control &Control() { return *control_; }

    // Starts `work` unless an activity runs; `done` runs on the owner's thread
    // once the worker has ended and its ports are closed.
    bool Start(EKind kind, std::function<void(CWork_Control &)> work, std::function<void()> done);
    // From the worker: runs `f` on the owner's thread later.
    void Post(std::function<void()> f);
    // From the worker: runs `f` on the owner's thread and waits for it.
    void Ask(const std::function<void()> &f);
    // From the owner's thread: stops the worker and waits until it has ended
    // (its `done` then runs at once). Never call while the worker asks.
    void StopAndWait();

signals:
    void finished();

private:
    void Finish(std::function<void()> done);

    QObject *owner_;
    EKind kind_ = EKind::None;
    std::unique_ptr<CWork_Control> control_;
    std::thread thread_;
    std::function<void()> pendingDone_;
};
