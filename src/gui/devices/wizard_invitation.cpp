/*
 * Paints a rounded button face whose edge colour, fill and arrow offset pulse over a 24-frame
 * cycle driven by an 80 ms timer, so one cycle lasts 1920 ms. A left-button release inside the
 * face, or Enter, Return or Space while focused, emits clicked. The timer runs only while the
 * widget is shown: showEvent starts it and hideEvent stops it. Restart rewinds the cycle to frame
 * 0 and starts the timer only if the widget is visible.
 */
#include "gui/devices/wizard_invitation.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {
constexpr int kFrames = 24;
}

CWizard_Invitation::CWizard_Invitation(const QString &caption, QWidget *parent)
    : QWidget(parent), caption(caption), timer(new QTimer(this))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus); // reachable by Tab, started by Enter or Space
    setToolTip(caption);
    timer->setInterval(80);
    connect(timer, &QTimer::timeout, this, [this] {
        // The frame wraps from 23 back to 0, and the sine in paintEvent makes that wrap seamless.
        frame = (frame + 1) % kFrames;
        update();
    });
}

void CWizard_Invitation::Restart()
{
    frame = 0;
    if (isVisible())
        timer->start();
    update();
}

QSize CWizard_Invitation::sizeHint() const
{
    const QFontMetrics fm(font());
    // The 60 extra pixels leave room for the arrow, which takes 26 px on the left, plus padding;
    // the 18 extra pixels pad the height.
    return {fm.horizontalAdvance(caption) + 60, fm.height() + 18};
}

void CWizard_Invitation::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The phase runs from 0 to 1: frame 0 gives 0.5, frame 6 gives 1.0 and frame 18 gives 0.0.
    const double phase = 0.5 + 0.5 * std::sin(2.0 * M_PI * frame / kFrames);
    const QColor edge = QColor::fromRgbF(0.85, 0.1 + 0.3 * phase, 0.1, 1.0);
    // The 1.5 px inset keeps the thickest pen (1.5 + 1.5 × 1 = 3 px, half of it outside the path)
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(255, 252, 230));
    fill.setColorAt(1, QColor(255, 226, 160 + int(60 * phase)));
    p.setBrush(fill);
    p.setPen(QPen(edge, 1.5 + 1.5 * phase));
    p.drawRoundedRect(box, 6, 6);
    // An arrow that nudges towards the caption.
    const double dx = 4.0 * phase;
    const QPointF tip(18 + dx, box.center().y());
    const QPolygonF arrow{tip, tip + QPointF(-9, -6), tip + QPointF(-9, 6)};
    p.setPen(Qt::NoPen);
    p.setBrush(edge);
    p.drawPolygon(arrow);
    p.setPen(Qt::black);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // The text area starts 26 px in, past the arrow tip, which reaches at most 18 + 4 = 22 px.
    p.drawText(box.adjusted(26, 0, -6, 0), Qt::AlignVCenter | Qt::AlignHCenter, caption);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRoundedRect(box.adjusted(3, 3, -3, -3), 4, 4);
    }
}

void CWizard_Invitation::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        emit clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CWizard_Invitation::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the widget emits nothing, so dragging off the face before letting go
    // cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void CWizard_Invitation::showEvent(QShowEvent *)
{
    timer->start();
}

void CWizard_Invitation::hideEvent(QHideEvent *)
{
    timer->stop();
}
