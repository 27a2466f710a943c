#include "gui/widgets/limited_text_edit.h"

#include "core/recipients/recipient_rules.h"

#include <QKeyEvent>

#include <algorithm>

CLimited_Text_Edit::CLimited_Text_Edit(int limit, QWidget *parent)
    : QPlainTextEdit(parent), limit(limit), allowance(limit)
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
    allowance = std::max(limit, ComposerCharacterCount(crlfText));
    setPlainText(EditorTextFromComposer(crlfText));
}

bool CLimited_Text_Edit::event(QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && (key->modifiers() & Qt::ControlModifier)) {
            const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
            // QPlainTextEdit's own refuses while Tab is a character.
            QWidget::focusNextPrevChild(!back);
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

int CLimited_Text_Edit::Count() const
{
    return ComposerCharacterCount(Text());
}

void CLimited_Text_Edit::EnforceLimit()
{
    if (enforcing)
        return;
    int over = Count() - allowance;
    if (over <= 0) {
        // Shortening a long text lowers what typing may bring it back to.
        allowance = std::max(limit, Count());
        return;
    }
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
        over = Count() - allowance;
    }
    setTextCursor(cursor);
    enforcing = false;
}
