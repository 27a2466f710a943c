#pragma once

#include <QString>

// Renders the main window (empty and with 25 rows, at several screen sizes), every
// dialog of the recipient list, the wizard's windows and the progress window
// during a simulated run to PNG files in `folder`. For checking the
// look offscreen (QT_QPA_PLATFORM=offscreen).
bool RenderScreenshots(const QString &folder);
