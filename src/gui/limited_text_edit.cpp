#include "limited_text_edit.h"

#include "recipients/recipient_rules.h"

CLimited_Text_Edit::CLimited_Text_Edit(int limit, QWidget *parent)
    : QPlainTextEdit(parent), limit(limit)
{
    setTabChangesFocus(false); // Tab inserts a tab character
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        EnforceLimit();
        emit countChanged(Count());
    });
}

QString CLimited_Text_Edit::Text() const
{
    return ComposerTextFromEditor(toPlainText());
}

void CLimited_Text_Edit::SetText(const QString &crlfText)
{
    setPlainText(EditorTextFromComposer(crlfText));
}

int CLimited_Text_Edit::Count() const
{
    return ComposerCharacterCount(Text());
}

void CLimited_Text_Edit::EnforceLimit()
{
    if (enforcing)
        return;
    int over = Count() - limit;
    if (over <= 0)
        return;
    enforcing = true;
    // What just went in sits before the caret: take back from there, whole
    // characters only (a line break counts 2, a surrogate pair goes as one).
    QTextCursor cursor = textCursor();
    while (over > 0) {
        if (cursor.position() == 0)
            cursor.movePosition(QTextCursor::End);
        const int before = Count();
        cursor.deletePreviousChar();
        const int after = Count();
        if (after >= before)
            break;
        over -= before - after;
    }
    setTextCursor(cursor);
    enforcing = false;
}
