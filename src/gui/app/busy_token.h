#pragma once

#include "gui/widgets/background_job.h"

#include <QPointer>

// The one flag that a list job is running on the window's rows. While it is
// held, the commands that read or change the list, and the window's own Reset,
// Exit, About and Help Manual, do nothing.
class CBusy_Token
{
public:
    bool Busy() const { return !job.isNull(); }
    void Hold(CBackground_Job *running) { job = running; }
    void Release() { job = nullptr; }
    // Waits for a running job's thread (the window's end must not leave one behind).
    void Wait()
    {
        if (job)
            job->Join();
    }

private:
    QPointer<CBackground_Job> job;
};
