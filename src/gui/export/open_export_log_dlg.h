#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;

// "Message" (242): the saved-file notice, with the offer to open the file.
class COpen_Export_Log : public QDialog
{
    Q_OBJECT
public:
    explicit COpen_Export_Log(QWidget *parent,
                              const QString &message = QStringLiteral("File has been exported successfully."));

    QString Message() const;
    bool OpenRequested() const;
    QCheckBox *OpenBox() const { return openBox; }

private:
    QLabel *label;
    QCheckBox *openBox;
};
