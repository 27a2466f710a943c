#pragma once

#include <QLabel>

// A label that acts as a link: it reports a click.
class CLink_Label : public QLabel
{
    Q_OBJECT
public:
    explicit CLink_Label(const QString &text, QWidget *parent = nullptr) : QLabel(text, parent) {}

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
