#pragma once

class QDialog;
class QDialogButtonBox;
class QWidget;

// The export windows' look: background RGB 241, 244, 250 with black text.
void StyleExportDialog(QDialog *dialog);

// "OK" and "Cancel" wired to the dialog's accept and reject.
QDialogButtonBox *ExportDialogButtons(QDialog *dialog);

// Marks a control with its numeric identifier, as tests and screenshots find it.
template <class W> W *WithControlId(W *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}
