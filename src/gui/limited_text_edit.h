#pragma once

#include <QPlainTextEdit>

// A multi-line message box that holds at most `limit` characters as the product
// counts them (UTF-16 units, a line break as CR LF) and refuses what goes beyond,
// like the composer. Text() gives the text with CR LF line breaks.
class CLimited_Text_Edit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CLimited_Text_Edit(int limit, QWidget *parent = nullptr);

    QString Text() const;
    void SetText(const QString &crlfText);
    int Count() const;

signals:
    void countChanged(int count);

private:
    void EnforceLimit();

    int limit;
    bool enforcing = false;
};
