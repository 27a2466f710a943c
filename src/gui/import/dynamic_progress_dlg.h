#pragma once

#include <QDialog>
#include <QMutex>

#include <atomic>

class QLabel;
class QProgressBar;
class QTimer;

// The progress window of the personalised import (dialog 252). The reading worker
// posts into it from its thread; a window timer shows the latest state.
class CDynamic_Progress_Dlg : public QDialog
{
    Q_OBJECT
public:
    explicit CDynamic_Progress_Dlg(QWidget *parent);

    // Thread-safe: called by the worker.
    void SetTotal(quint64 total) { this->total = total; }
    void SetCount(quint64 done) { count = done; }
    void SetAccepted(const QString &number, const QString &message);

    QString TotalText() const;
    QString CountText() const;
    void Refresh();
    QProgressBar *Bar() const { return bar; }

    void reject() override {} // the worker ends it

private:
    std::atomic<quint64> total{0}, count{0};
    QMutex lastLock;
    QString lastNumber, lastMessage;
    QLabel *totalLabel, *countLabel, *numberLabel, *messageLabel;
    QProgressBar *bar;
    QTimer *timer; // 123456
};
