#pragma once

#include <functional>

class QDialog;

// Runs a modal dialog. Tests replace the runner to drive the dialog (fill it, press
// its buttons) and return its result without a nested event loop of their own.
class CDialog_Runner
{
public:
    using Runner = std::function<int(QDialog &)>;
    static int Run(QDialog &dialog);
    static void SetRunner(Runner runner);
};
