/*
 * Makes a label act as a link: a left-button release inside it, or Return, Enter or Space, emits
 * clicked. ApplyLook keeps the cursor and the focus policy in step with the pointing flag and the
 * enabled state. It runs on construction, on SetPointing and on each change of enabled state.
 */
#include "gui/widgets/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

CLink_Label::CLink_Label(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    ApplyLook();
}

void CLink_Label::SetPointing(bool on)
{
    pointing = on;
    ApplyLook();
}

void CLink_Label::ApplyLook()
{
    const bool live = pointing && isEnabled();
    setCursor(live ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The focus policy follows `pointing` alone, while the hand cursor also needs the label to be
    // enabled.
    setFocusPolicy(pointing ? Qt::StrongFocus : Qt::NoFocus);
}

void CLink_Label::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the label, after the mouse was dragged off it, is not a click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void CLink_Label::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // These keys are consumed here and are not passed on to QLabel.
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CLink_Label::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        ApplyLook();
    QLabel::changeEvent(event);
}

void CLink_Label::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // The style's focus frame is drawn over the label's own painting, and only while the label has
    // the focus.
    if (!hasFocus())
        return;
    QPainter p(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &p, this);
}
