/*
 * Gives the export dialogs a shared look (palette colours) and a shared OK/Cancel row.
 */
#include "gui/export/export_dialog_style.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPalette>
#include <QPushButton>

void StyleExportDialog(QDialog *dialog)
{
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, QColor(241, 244, 250));
    palette.setColor(QPalette::WindowText, Qt::black);
    dialog->setPalette(palette);
    // Without auto-fill, the Window colour set in the palette would not be painted behind the
    // dialog's children.
    dialog->setAutoFillBackground(true);
}

QDialogButtonBox *ExportDialogButtons(QDialog *dialog)
{
    // The box is parented to the dialog; the caller still has to place it in a layout.
    auto *buttons = new QDialogButtonBox(dialog);
    // OK carries control id 1 and Cancel carries id 2, stored in the "controlId" property.
    WithControlId(buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole), 1);
    WithControlId(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}
