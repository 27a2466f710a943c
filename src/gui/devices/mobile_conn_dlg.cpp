/*
 * Builds the wizard's fixed first window: a wrapped introduction, a two-row grid that pairs each
 * step label with its instructions, and Next and Cancel buttons wired to accept and reject.
 * Nothing is read from the devices here; the caller only looks at whether the window was accepted.
 */
#include "gui/devices/mobile_conn_dlg.h"

#include "gui/devices/wizard_ids.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Wrapping lets long instructions break inside the grid's second column rather than widen the
// window.
QLabel *Wrapped(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}
} // namespace

CMobile_Conn_Dlg::CMobile_Conn_Dlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("USB Modem Connection Steps..."));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Wrapped(QStringLiteral(
        "To connect your GSM Technology based Modems to your computer, Follow these Steps:")));
    auto *steps = new QGridLayout;
    // Top alignment keeps each step label level with the first line of its wrapped text, which may
    // span several lines.
    steps->addWidget(new QLabel(QStringLiteral("Step : 1 ")), 0, 0, Qt::AlignTop);
    steps->addWidget(Wrapped(QStringLiteral(
        "Please make sure that you have properly installed the drivers of your Modem that you want to use for sending "
        "text messages using Software.\n\nThe Modem drivers may be available on your device manufacturer\u2019s "
        "website.")), 0, 1);
    steps->addWidget(new QLabel(QStringLiteral("Step : 2 ")), 1, 0, Qt::AlignTop);
    steps->addWidget(Wrapped(QStringLiteral("Please connect your Modem to your PC using USB. ")), 1, 1);
    layout->addLayout(steps);
    auto *buttons = new QDialogButtonBox;
    auto *next = buttons->addButton(QStringLiteral("Next"), QDialogButtonBox::AcceptRole);
    // The controlId property tags the button with the wizard's id for Next.
    next->setProperty("controlId", WizardId::kNext);
    // Default button, so Enter accepts and goes on to the device window.
    next->setDefault(true);
    auto *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setProperty("controlId", 2);
    // The box's roles decide which signal fires: Next accepts, Cancel rejects.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, 300);
}
