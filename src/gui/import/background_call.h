#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <thread>

// Runs `work` on its own thread and `then` on the receiver's thread afterwards (not
// at all when the receiver is gone). The dialogs of the import read workbooks this
// way, so that their window stays painted while a sheet loads.
inline void RunInBackground(QObject *receiver, std::function<void()> work, std::function<void()> then)
{
    QPointer<QObject> guard(receiver);
    std::thread([guard, work = std::move(work), then = std::move(then)]() mutable {
        work();
        if (QObject *r = guard.data())
            QMetaObject::invokeMethod(r, [guard, then = std::move(then)] {
                if (guard)
                    then();
            }, Qt::QueuedConnection);
    }).detach();
}
