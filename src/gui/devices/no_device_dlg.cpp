#include "devices/no_device_dlg.h"

#include "devices/device_wizard.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

CNo_Device_Dlg::CNo_Device_Dlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Information"));
    auto *layout = new QVBoxLayout(this);
    for (const QString &text : {kMsgNoDeviceFound, kMsgCheckDrivers,
                                QStringLiteral("For help, see the manual (Help Manual in the main window).")}) {
        auto *label = new QLabel(text);
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    resize(460, 180);
}
