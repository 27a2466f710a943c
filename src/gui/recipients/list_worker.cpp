/*
 * Runs list jobs on a dedicated thread whose finish handler runs on the context's thread, and
 * frees large values on the global thread pool.
 */
#include "recipients/list_worker.h"

#include <QThreadPool>

QThread *StartListWorker(QObject *context, std::function<void()> job, std::function<void()> done)
{
    QThread *thread = QThread::create(std::move(job));
    // Owned by the window, which waits for it before it goes.
    thread->setParent(context);
    QObject::connect(thread, &QThread::finished, context, [thread, done = std::move(done)] {
        // finished may arrive before the thread has fully exited; the wait ensures it has before
        // deletion.
        thread->wait();
        thread->deleteLater();
        done();
    });
    thread->start();
    return thread;
}

void ReleaseInBackground(std::function<void()> release)
{
    QThreadPool::globalInstance()->start(std::move(release));
}
