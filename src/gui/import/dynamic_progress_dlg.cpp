/*
 * Shows the import's progress. The worker stores the total and count in atomics and the last
 * accepted number and message under a mutex. A 500 ms window timer calls Refresh, which copies
 * these values into the labels and the bar. The worker never touches widgets, and only Refresh
 * does, on the window's thread.
 */
#include "gui/import/dynamic_progress_dlg.h"

#include "core/import/dynamic_messages.h"
#include "core/recipients/recipient_rules.h"

#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

CDynamic_Progress_Dlg::CDynamic_Progress_Dlg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), totalLabel(new QLabel(this)),
      countLabel(new QLabel(this)), numberLabel(new QLabel(this)), messageLabel(new QLabel(this)),
      bar(new QProgressBar(this)), timer(new QTimer(this))
{
    setWindowTitle(kReadingExcelSheet);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(kMsgPleaseWait, this));
    layout->addWidget(totalLabel);
    layout->addWidget(bar);
    layout->addWidget(countLabel);
    layout->addWidget(numberLabel);
    messageLabel->setWordWrap(true);
    layout->addWidget(messageLabel);
    setMinimumWidth(420);
    timer->setInterval(500);
    connect(timer, &QTimer::timeout, this, &CDynamic_Progress_Dlg::Refresh);
    timer->start();
    // The first Refresh fills the labels at once instead of after the first 500 ms tick.
    Refresh();
}

void CDynamic_Progress_Dlg::SetAccepted(const QString &number, const QString &message)
{
    // The two strings are written under one lock, so Refresh never shows a number paired with
    // another row's message.
    QMutexLocker lock(&lastLock);
    lastNumber = number;
    lastMessage = message;
}

QString CDynamic_Progress_Dlg::TotalText() const { return QStringLiteral("Total Records : %1").arg(total.load()); }

QString CDynamic_Progress_Dlg::CountText() const
{
    return QStringLiteral("Currently Reading : %1 / %2 Records").arg(count.load()).arg(total.load());
}

void CDynamic_Progress_Dlg::Refresh()
{
    totalLabel->setText(TotalText());
    countLabel->setText(CountText());
    const quint64 t = total.load();
    // Until the sheet's size is known the bar is a busy indicator, so it moves
    // while the workbook is opened and read.
    if (t == 0) {
        // A range of 0 to 0 makes QProgressBar show a busy indicator.
        bar->setRange(0, 0);
    } else {
        bar->setRange(0, 1000);
        // The bar is scaled to 1000 steps. For example, count 250 of total 1000 gives 250, and
        // count 7 of total 3 is clamped to 3 and gives 1000.
        bar->setValue(int(std::min<quint64>(count.load(), t) * 1000 / t));
    }
    // The lock is held only while the last number and message are copied into the labels.
    QMutexLocker lock(&lastLock);
    numberLabel->setText(lastNumber);
    messageLabel->setText(lastMessage);
}
