/*
 * Builds a modeless box whose window hints ask for a title bar and nothing else, with one centred
 * line of text and a timer that repaints that line every 500 ms.
 */
#include "gui/widgets/please_wait_dlg.h"

#include "core/app/product.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

CPlease_Wait_Dlg::CPlease_Wait_Dlg(QWidget *parent, const QString &text)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      label(new QLabel(text, this)), refresh(new QTimer(this))
{
    setWindowTitle(kProductName);
    setModal(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    label->setMinimumWidth(260);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    refresh->setInterval(500);
    // repaint paints within the call itself, unlike a queued update, so each timer tick draws the
    // text at once.
    connect(refresh, &QTimer::timeout, label, [this] { label->repaint(); });
    refresh->start();
}

QString CPlease_Wait_Dlg::Text() const
{
    return label->text();
}
