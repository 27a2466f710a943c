/*
 * Paints the program's icon at 16, 32 and 64 pixels as a rounded blue square with a white bubble
 * and a triangular tail, adding each size as one pixmap.
 */
#include "gui/app/product_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon ProductIcon()
{
    QIcon icon;
    for (int size : {16, 32, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(16, 58, 122));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        p.setBrush(Qt::white);
        // The margin is a fifth of the size: at 32 pixels, m = 6.4 and the bubble is 19.2 wide and
        // 14.4 tall.
        const double m = size * 0.2;
        p.drawRoundedRect(QRectF(m, m, size - 2 * m, size * 0.45), size / 10.0, size / 10.0);
        const QPointF tail[] = {{m * 1.6, size * 0.6}, {m * 1.6, size * 0.8}, {m * 2.6, size * 0.6}};
        p.drawPolygon(tail, 3);
        icon.addPixmap(pm);
    }
    return icon;
}
