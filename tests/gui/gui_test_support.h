#pragma once

#include "widgets/dialog_runner.h"
#include "widgets/message_box.h"

#include <QDialog>
#include <QList>
#include <QSignalSpy>

// Records every message and question, answering from a script (default: OK, Yes).
struct CScripted_Answers
{
    QList<CMessage_Request> asked;
    QList<EMsg_Answer> script;

    void Install()
    {
        CMessage_Box::SetHook([this](const CMessage_Request &r) {
            asked << r;
            if (!script.isEmpty())
                return script.takeFirst();
            return r.buttons == EMsg_Buttons::Ok ? EMsg_Answer::Ok : EMsg_Answer::Yes;
        });
    }
    QStringList Texts() const
    {
        QStringList t;
        for (const auto &r : asked)
            t << r.text;
        return t;
    }
    QString Last() const { return asked.isEmpty() ? QString() : asked.last().text; }
};

// Drives a dialog through `act` and returns its result; waits for a worker the
// dialog started before it closes itself.
template <class D> void RunDialogsWith(std::function<void(D &)> act)
{
    CDialog_Runner::SetRunner([act](QDialog &dialog) {
        auto *typed = dynamic_cast<D *>(&dialog);
        if (!typed)
            return int(QDialog::Rejected);
        QSignalSpy finished(&dialog, &QDialog::finished);
        act(*typed);
        // A dialog that started its worker is disabled until the worker ends.
        if (finished.isEmpty() && !dialog.isEnabled())
            finished.wait(20000);
        return finished.isEmpty() ? int(QDialog::Rejected) : dialog.result();
    });
}
