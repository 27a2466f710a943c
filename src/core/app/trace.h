#pragma once

#include <QString>

// Diagnostic line for the modem engine and the workers. Goes to stderr when the
// environment variable BULKSMS_TRACE is set (to anything but "0"), else nowhere.
// Safe from any thread; never fails and nothing depends on it.
void Trace(const QString &text);
bool TraceEnabled();
