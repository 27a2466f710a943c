#pragma once

#include <QLabel>

// A label that acts as a link: it reports a click, or Enter or Space while it
// has the focus. A pointing link shows the hand cursor and takes the focus by
// Tab; a disabled one shows neither and is drawn in the style's disabled colour.
class CLink_Label : public QLabel
{
    Q_OBJECT
public:
    explicit CLink_Label(const QString &text, QWidget *parent = nullptr);

    void SetPointing(bool pointing);
    bool IsPointing() const { return pointing; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void ApplyLook();

    bool pointing = false;
};
