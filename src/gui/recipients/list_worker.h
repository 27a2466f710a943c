#pragma once

#include <QPointer>
#include <QThread>

#include <functional>

class QObject;

// Runs a list job on its own thread; `done` runs afterwards on the thread of
// `context` (the window's). The job must not touch widgets: it works on its own
// copy of the rows and hands the result back through `done`.
QThread *StartListWorker(QObject *context, std::function<void()> job, std::function<void()> done);

// Frees a large value on a pool thread, so that dropping a million rows does not
// stall the window.
void ReleaseInBackground(std::function<void()> release);
