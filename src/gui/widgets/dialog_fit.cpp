/*
 * Moves a dialog's contents into a scroll area and gives the dialog its design size, bounded by a
 * work area with the window frame included, then moves it so the whole frame lies inside that
 * area. FitDialogToScreen wraps the contents once, using the designSize property as the mark, and
 * installs a filter that fits again on each Show. FitDialogToArea stores a fixed area in the
 * fitArea property, and the filter prefers that area over the screen's. Fit reads both properties;
 * without a design size it keeps the dialog's present size.
 */
#include "gui/widgets/dialog_fit.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const kDesignSize = "designSize";
const char *const kFitArea = "fitArea"; // a work area given by the caller, kept for later shows

void Fit(QDialog &dialog, const QRect &workArea);

QRect WorkAreaOf(const QDialog &dialog)
{
    // Before the dialog is placed it may report no screen, so the primary screen is used; with no
    // screen at all the result is an empty rectangle, and Fit then leaves the size unbounded.
    const QScreen *screen = dialog.screen() != nullptr ? dialog.screen() : QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Fits again when the dialog is shown: by then it knows its screen and its frame.
class CFit_On_Show : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<QDialog *>(watched); dialog != nullptr && dialog->isWindow()) {
                // FitDialogToScreen stores an empty rectangle, which means: use the screen the
                // dialog is shown on.
                const QRect given = dialog->property(kFitArea).toRect();
                Fit(*dialog, given.isEmpty() ? WorkAreaOf(*dialog) : given);
            }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void FitDialogToScreen(QDialog &dialog, QSize designSize, QWidget *body)
{
    // The designSize property serves as the mark of a wrapped dialog: a second call skips the
    // wrapping and only stores the new size.
    if (QLayout *layout = dialog.layout(); layout != nullptr && !dialog.property(kDesignSize).isValid()) {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        if (body != nullptr) {
            // replaceWidget returns the layout item that held the body; deleting that item frees
            // it while the body itself moves into the scroll area.
            delete layout->replaceWidget(body, scroll);
            scroll->setWidget(body);
        } else {
            auto *content = new QWidget;
            content->setLayout(layout); // takes the layout and its widgets from the dialog
            scroll->setWidget(content);
            auto *outer = new QVBoxLayout(&dialog);
            outer->setContentsMargins(0, 0, 0, 0);
            outer->addWidget(scroll);
        }
        dialog.installEventFilter(new CFit_On_Show(&dialog));
    }
    dialog.setProperty(kDesignSize, designSize);
    // Clears any area set earlier by FitDialogToArea, so later shows follow the screen again.
    dialog.setProperty(kFitArea, QRect());
    Fit(dialog, WorkAreaOf(dialog));
}

void FitDialogToArea(QDialog &dialog, const QRect &workArea)
{
    dialog.setProperty(kFitArea, workArea);
    Fit(dialog, workArea);
}

namespace {

void Fit(QDialog &dialog, const QRect &workArea)
{
    const QSize design = dialog.property(kDesignSize).toSize();
    if (design.isEmpty() || workArea.isEmpty()) {
        dialog.resize(design.isEmpty() ? dialog.size() : design);
        return;
    }
    // The frame is known only once the dialog is visible; a hidden dialog gets its inner size
    // alone and is fitted again on Show.
    const QSize frame = dialog.isVisible() ? dialog.frameGeometry().size() - dialog.geometry().size() : QSize(0, 0);
    // Example: a design of 900x700 in an area of 1024x560 with a frame of 8x30 gives an inner size
    // of 900x530.
    const QSize inner = design.boundedTo(workArea.size() - frame);
    dialog.resize(inner);
    if (!dialog.isVisible())
        return;
    // The whole frame inside the area: no title bar or button off the screen.
    const QSize outer = inner + frame;
    // Example: area x 0..1023 and outer width 1016 give a right limit of 1024-1016 = 8, so x = 600
    // becomes 8. When the window is wider than the area, the left edge wins, which keeps the title
    // bar on the screen.
    const int x = std::max(workArea.left(), std::min(dialog.pos().x(), workArea.right() + 1 - outer.width()));
    const int y = std::max(workArea.top(), std::min(dialog.pos().y(), workArea.bottom() + 1 - outer.height()));
    if (QPoint(x, y) != dialog.pos())
        dialog.move(x, y);
}

} // namespace
