#pragma once

#include <QPlainTextEdit>

// A multi-line message box that holds at most `limit` characters as the product
// counts them (UTF-16 units, a line break as CR LF) and refuses what goes beyond,
// like the composer. Text() gives the text with CR LF line breaks. The limit
// holds for typing and pasting: a longer text put in by SetText (a row that came
// from a file) stays whole, and what is typed then may not make it longer.
// Tab types a tab character; Ctrl+Tab and Ctrl+Shift+Tab move the focus.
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

protected:
    bool event(QEvent *event) override;

private:
    void EnforceLimit();

    int limit;
    int allowance; // the limit, or the length of a longer text put in by SetText
    bool enforcing = false;
};
