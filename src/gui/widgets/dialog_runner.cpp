/*
 * Runs a dialog through a runner held in a function-local static, or through the dialog's own exec
 * when no runner is set.
 */
#include "gui/widgets/dialog_runner.h"

#include <QDialog>

namespace {
CDialog_Runner::Runner &CurrentRunner()
{
    static CDialog_Runner::Runner runner;
    return runner;
}
} // namespace

int CDialog_Runner::Run(QDialog &dialog)
{
    if (CurrentRunner())
        return CurrentRunner()(dialog);
    return dialog.exec();
}

void CDialog_Runner::SetRunner(Runner runner)
{
    CurrentRunner() = std::move(runner);
}
