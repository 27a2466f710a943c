#pragma once

#include <QString>

// Renders the main window (empty and with 25 rows, at several screen sizes) and
// every dialog of the recipient list to PNG files in `folder`. For checking the
// look offscreen (QT_QPA_PLATFORM=offscreen).
bool RenderScreenshots(const QString &folder);
