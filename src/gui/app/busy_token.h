#pragma once

#include <QPointer>
#include <QThread>

// The one flag that a list worker is running on the window's rows. While it is
// held, the commands that read or change the list, and the window's own Reset,
// Exit, About and Help Manual, do nothing.
class CBusy_Token
{
public:
    bool Busy() const { return !worker.isNull(); }
    void Hold(QThread *thread) { worker = thread; }
    void Release() { worker = nullptr; }
    // Waits for a running worker (the window's end must not leave one behind).
    void Wait()
    {
        if (worker)
            worker->wait();
    }

private:
    QPointer<QThread> worker;
};
