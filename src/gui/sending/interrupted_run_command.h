#pragma once

#include "gui/app/command_context.h"
#include "core/runs/run_store.h"
#include "core/sending/send_options.h"

#include <QObject>

class CConnection_Wizard_Command;
class CSend_Command;

// At start: a run whose process died before it ended is offered once the window is
// up, to resume (through the progress window, as Send runs), to look at, or to set
// aside. The resumed run goes out with the options and devices it was started with;
// a device not confirmed in this session brings up the connection wizard first.
class CInterrupted_Run_Command : public QObject
{
    Q_OBJECT
public:
    CInterrupted_Run_Command(const CCommand_Context &context, CSend_Command &send, CConnection_Wizard_Command &wizard,
                             QObject *parent = nullptr);

public slots:
    // Offers the newest interrupted run, when there is one.
    void Offer();

private:
    // False: nothing started and the offer stands.
    bool Resume(CRun_Store &store, qint64 run, bool includeUnconfirmed);
    std::vector<CRun_Device> StoredDevicesConfirmed(const std::vector<CRun_Device> &stored) const;

    CCommand_Context context;
    CSend_Command &send;
    CConnection_Wizard_Command &wizard;
};
