/*
 * Emits clicked on a left-button release inside the label, then passes the event on to QLabel.
 */
#include "link_label.h"

#include <QMouseEvent>

void CLink_Label::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged outside the label before release emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
