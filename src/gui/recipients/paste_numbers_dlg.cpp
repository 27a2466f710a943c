/*
 * Collects typed or pasted numbers in a plain text editor and shows a live row count under it. The
 * dialog does no parsing. On OK it hands the whole text and a completion callback, through
 * AcceptAfter, to the insert function supplied by its owner. Blank or whitespace-only text is
 * refused with a note, and the dialog stays open.
 */
#include "gui/recipients/paste_numbers_dlg.h"

#include "core/recipients/recipient_rules.h"
#include "gui/widgets/message_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QPushButton>
#include <QVBoxLayout>

CPaste_Numbers_Dlg::CPaste_Numbers_Dlg(QWidget *parent, Insert insert)
    : CWorker_Dialog(parent), insert(std::move(insert)), edit(new QPlainTextEdit(this)),
      rows(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Add or Paste numbers Manually"));
    auto *caption = new QLabel(
        QStringLiteral("You can Type or simply Paste the Contact numbers here separated by Enter or Tab."),
        this);
    caption->setWordWrap(true);
    edit->setProperty("controlId", 1049);
    // Tab has to stay in the editor, because tabs separate the numbers within a row.
    edit->setTabChangesFocus(false);
    // Without wrapping, each visible line is one text block and so one counted row.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setMinimumSize(420, 260);
    rows->setProperty("controlId", 1227);
    auto *hint = new QLabel(
        QStringLiteral("( Information : Separate rows using Enter and Separate number using TAB)"), this);
    hint->setProperty("controlId", 1106);
    hint->hide();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Cancel)->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPaste_Numbers_Dlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPaste_Numbers_Dlg::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(edit, 1);
    layout->addWidget(hint);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(rows);
    bottom->addStretch();
    bottom->addWidget(buttons);
    layout->addLayout(bottom);

    // A pasted block ends with a line break: the empty line after it is no row.
    auto refresh = [this] {
        // Example: "123\n456\n" gives three blocks with an empty last one, so the label shows 2.
        int count = edit->blockCount();
        if (count > 1 && edit->document()->lastBlock().text().isEmpty())
            --count;
        rows->setText(QStringLiteral("Total Rows : %1").arg(count));
    };
    connect(edit, &QPlainTextEdit::textChanged, this, refresh);
    // Called once so that the label is filled before any edit.
    refresh();
}

QString CPaste_Numbers_Dlg::RowsText() const
{
    // Returns the whole label text, prefix included, not just the number.
    return rows->text();
}

void CPaste_Numbers_Dlg::accept()
{
    const QString text = edit->toPlainText();
    // Only the emptiness test trims. The text passed on keeps its spaces, tabs and line breaks.
    if (text.trimmed().isEmpty()) {
        CMessage_Box::Inform(this, kMsgNoItemToInsert);
        edit->setFocus();
        return;
    }
    AcceptAfter([this, text](std::function<void()> done) { insert(text, std::move(done)); });
}

