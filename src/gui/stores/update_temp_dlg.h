#pragma once

#include <QDialog>
#include <QStringList>

class CLimited_Text_Edit;
class QLabel;

// "Add Template" / "Update Template": edits one template of the viewer's list.
class CUpdateTemp : public QDialog
{
    Q_OBJECT
public:
    // `templates` is the viewer's list, for the duplicate check; `text` the template
    // to update (empty to add one).
    CUpdateTemp(QWidget *parent, QStringList templates, const QString &text = {});

    QString Text() const; // CR LF line breaks
    void SetText(const QString &text);
    void accept() override;

private:
    QStringList templates;
    QString original;
    bool updating;
    CLimited_Text_Edit *edit;
    QLabel *counter;
};
