#pragma once

#include <QWidget>

class QTimer;

// The animated picture shown in place of the wizard button while no device is
// chosen: a pulsing button face that invites a click.
class CWizard_Invitation : public QWidget
{
    Q_OBJECT
public:
    explicit CWizard_Invitation(const QString &caption, QWidget *parent = nullptr);
    void Restart();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString caption;
    QTimer *timer;
    int frame = 0;
};
