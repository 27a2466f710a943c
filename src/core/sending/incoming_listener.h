#pragma once

#include "core/app/pacing.h"
#include "core/sending/incoming_reader.h"
#include "core/sending/send_options.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

struct CListen_Result
{
    int reports = 0;    // status reports stored
    int replies = 0;    // incoming messages stored
    QStringList errors; // "COMn: why" for a device that could not be read
};

// Reads what the devices hold and listens for what they announce, one thread per
// device on its own channel, for up to `durationMs` (0: only what they hold now) or
// until `done` says there is nothing left to wait for (asked about once a second).
// The callbacks run on the devices' threads.
CListen_Result ListenForIncoming(const std::vector<CRun_Device> &devices, std::shared_ptr<CRun_Store> store,
                                 int durationMs, const std::function<bool()> &done,
                                 const CIncoming_Reader::CCallbacks &callbacks,
                                 const CPacing &pacing = CPacing::Product());
