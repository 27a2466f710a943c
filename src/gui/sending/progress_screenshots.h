#pragma once

#include <QString>

#include <functional>

class QWidget;

// Renders the sending progress window during a run on simulated modems (rows sent,
// failed, being sent and waiting) through `save`. False when this build has no
// simulator or nothing could be saved.
bool RenderProgressScreenshots(QWidget *parent, const std::function<bool(QWidget &, const QString &)> &save);
