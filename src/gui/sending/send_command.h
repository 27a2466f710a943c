#pragma once

#include "app/command_context.h"
#include "sending/send_options.h"

#include <QObject>

#include <functional>

// The Send command: checks the list and the devices, then runs the sending with the
// options captured once at its start.
// Connected by the main window; it keeps today's behaviour until its own work lands.
class CSend_Command : public QObject
{
    Q_OBJECT
public:
    CSend_Command(const CCommand_Context &context, std::function<CSend_Options()> captureOptions, QObject *parent = nullptr);

public slots:
    // Starts a sending run over the list.
    void Run();

private:
    CCommand_Context context;
    std::function<CSend_Options()> captureOptions; // reads the window's options once
};
