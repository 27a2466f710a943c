#pragma once

#include <QDialog>

#include <functional>

// A dialog whose OK hands the rows to a worker: it stays disabled while the worker
// runs, closes with OK when the worker reports back, and cannot be closed meanwhile
// (the worker still reports back to it).
class CWorker_Dialog : public QDialog
{
public:
    using QDialog::QDialog;

    void reject() override
    {
        if (isEnabled())
            QDialog::reject();
    }

protected:
    // `start` begins the work and calls the `done` it is given when the work is over.
    void AcceptAfter(const std::function<void(std::function<void()> done)> &start)
    {
        setEnabled(false);
        start([this] {
            setEnabled(true);
            QDialog::accept();
        });
    }
};
