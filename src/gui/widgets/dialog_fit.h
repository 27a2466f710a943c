#pragma once

#include <QRect>
#include <QSize>

class QDialog;
class QWidget;

// Fits a dialog to small screens (netbooks of 1024x600 are common) as the main
// window fits: the dialog's contents move into a scroll area, and the dialog takes
// its design size bounded by the work area of its screen, frame included, so that
// no button is ever off the screen; smaller than the contents, it scrolls them.
// Call once, after the dialog's layout is built. The fit is made again each time
// the dialog is shown, on the screen it is shown on. With a body (a widget of the
// dialog's layout), only the body scrolls and the rest, the closing buttons, stays.
void FitDialogToScreen(QDialog &dialog, QSize designSize, QWidget *body = nullptr);

// The same fit for a given work area (screenshots of a small screen).
void FitDialogToArea(QDialog &dialog, const QRect &workArea);
