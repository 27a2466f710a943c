/*
 * Builds a fixed example dialog from labels stacked in a column: the intro, the column list, the
 * template and the filled message. The filled message is computed by FillTemplate from a sample
 * row. Texts reads the labels back in order.
 */
#include "gui/import/personalised_example_dlg.h"

#include "core/import/dynamic_messages.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// One row of the illustrated sheet; the filled message below comes from it through
// the same filling the import uses, so the example cannot drift from the real thing.
CSheet_Row SampleRow()
{
    // Eight cells, matching the eight columns listed in kExampleColumns; cell c is put at index c.
    const QStringList cells = {QStringLiteral("9876543210"), QStringLiteral("Mr. Rajesh Kumar"),
                               QStringLiteral("Amit Kumar"), QStringLiteral("VII"),
                               QStringLiteral("C"),          QStringLiteral("600"),
                               QStringLiteral("564"),        QStringLiteral("Passed")};
    CSheet_Row row;
    for (int c = 0; c < cells.size(); ++c)
        row.Put(c, cells[c]);
    return row;
}

// The plain-text format keeps markers such as <COL-2> from being read as markup; the framed labels
// are the column list, the template and the result.
QLabel *Text(QWidget *parent, const QString &text, bool framed)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (framed) {
        label->setFrameShape(QFrame::StyledPanel);
        label->setMargin(6);
    }
    return label;
}

} // namespace

CPersonalised_Example_Dlg::CPersonalised_Example_Dlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(kExampleTitle);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Text(this, kExampleIntro, false));
    layout->addWidget(Text(this, kExampleColumns, true));
    layout->addWidget(Text(this, kExampleComposeLabel, false));
    layout->addWidget(Text(this, kExampleTemplate, true));
    layout->addWidget(Text(this, kExampleResultLabel, false));
    // The result is computed at construction from kExampleTemplate and SampleRow, so it follows
    // any change to either.
    layout->addWidget(Text(this, FillTemplate(kExampleTemplate, SampleRow(), 8), true));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    setMinimumWidth(560);
}

QStringList CPersonalised_Example_Dlg::Texts() const
{
    QStringList texts;
    // Only direct children are read, and they are created in layout order with this dialog as
    // parent, so the list runs top to bottom.
    for (const QLabel *label : findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        texts << label->text();
    return texts;
}
