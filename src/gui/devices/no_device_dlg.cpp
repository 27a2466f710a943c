/*
 * Shows the scan's no-device notice: three fixed wrapped paragraphs, then a selectable list of
 * ports that opened without answering, and an OK button that accepts.
 */
#include "gui/devices/no_device_dlg.h"

#include "core/devices/device_wizard.h"
#include "gui/devices/wizard_ids.h"
#include "gui/widgets/dialog_fit.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CNo_Device_Dlg::CNo_Device_Dlg(QWidget *parent, const QStringList &silentPorts) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Information"));
    auto *layout = new QVBoxLayout(this);
    for (const QString &text : {kMsgNoDeviceFound, kMsgCheckDrivers,
                                QStringLiteral("For help, see the manual (Help Manual in the main window).")}) {
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    // With an empty list no port label is added, so only the three paragraphs show.
    if (!silentPorts.isEmpty()) {
        // One port per line under the heading.
        auto *silent = new QLabel(QStringLiteral("These ports opened but did not answer:\n") + silentPorts.join(u'\n'));
        silent->setProperty("controlId", WizardId::kSilentPorts);
        silent->setWordWrap(true);
        // Mouse selection lets the user copy the port names.
        silent->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(silent);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    FitDialogToScreen(*this, QSize(460, 180));
}
