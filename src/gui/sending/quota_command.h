#pragma once

#include "app/command_context.h"

#include <QObject>

// Quota management: the quota switch and the assignment window behind the quota link.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CQuota_Command : public QObject
{
    Q_OBJECT
public:
    CQuota_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // The quota switch changed: checking it makes the link live; unchecking changes nothing.
    void SwitchToggled(bool on);

    // Opens the quota assignment (the link only answers while enabled).
    void OpenAssignment();

private:
    CCommand_Context context;
};
