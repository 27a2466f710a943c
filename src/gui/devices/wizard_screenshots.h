#pragma once

#include <QString>

#include <functional>

class QWidget;

// Renders the wizard's windows (steps, device window with two sample devices and
// their test cases, no device found, selected device details) through `save`.
bool RenderWizardScreenshots(QWidget *parent, const std::function<bool(QWidget &, const QString &)> &save);
