#include "limited_text_edit.h"

#include "recipients/recipient_rules.h"

#include <algorithm>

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
    if (cursor.position() == 0)
        cursor.movePosition(QTextCursor::End);
    while (over > 0 && cursor.position() > 0) {
        // Each character counts 1 or 2, so half the excess can go in one step
        // (a large paste is cut at once); the rest goes one character at a time.
        const int step = std::max(1, over / 2);
        cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor,
                            std::min(step, cursor.position()));
        cursor.removeSelectedText();
        over = Count() - limit;
    }
    setTextCursor(cursor);
    enforcing = false;
}
