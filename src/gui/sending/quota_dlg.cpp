/*
 * The Assign Quota window: one row per reported device, with a check box on the port, a type (Auto
 * or Manual), an amount and a hidden Last column holding the type last applied. User edits reach
 * OnItemChanged through itemChanged; it resets the amount when the type changes and recounts the
 * totals. The code's own writes go through SetCell, whose writing flag makes OnItemChanged ignore
 * them. accept() builds quotaTable from the rows and, when a check fails, empties it and keeps the
 * window open; reject() restores the table the window was given.
 */
#include "gui/sending/quota_dlg.h"

#include "core/sending/quota_rules.h"
#include "gui/widgets/message_box.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

template <class W> W *Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

// The in-place editors: a drop-down for the type, digits only for the amount.
class CQuota_Cell_Delegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Type cells get a drop-down and the others the default editor; AddRows leaves only type and
    // amount editable.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() == CQuota_Dlg::kColType) {
            auto *combo = new QComboBox(parent);
            combo->addItems({kQuotaAuto, kQuotaManual});
            // Choosing an entry commits and closes at once, so the new type applies without
            // leaving the cell; the const_cast is needed because createEditor is const and the
            // signals are not.
            connect(combo, &QComboBox::activated, this, [this, combo] {
                auto *self = const_cast<CQuota_Cell_Delegate *>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
            return combo;
        }
        auto *edit = qobject_cast<QLineEdit *>(QStyledItemDelegate::createEditor(parent, option, index));
        // Digits only, the empty text included.
        if (edit)
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
        return edit;
    }
};

QLineEdit *ReadOnlyField(int id)
{
    auto *field = Tag(new QLineEdit, id);
    field->setReadOnly(true);
    return field;
}

} // namespace

CQuota_Dlg::CQuota_Dlg(QWidget *parent, const std::vector<CDevice_Record> &reportedDevices,
                       const CQuota_Table &table, qint64 totalMessages)
    : QDialog(parent),
      list(Tag(new QTableWidget(0, 5, this), kList)),
      total(ReadOnlyField(kTotal)),
      assigned(ReadOnlyField(kAssigned)),
      available(ReadOnlyField(kAvailable)),
      keptTable(table)
{
    setProperty("controlId", 381);
    setWindowTitle(QStringLiteral("Assign Quota"));
    BuildLayout();
    total->setText(QString::number(totalMessages));
    // Available starts at the full total; RecomputeTotals below subtracts the checked manual
    // amounts.
    available->setText(QString::number(totalMessages));
    AddRows(reportedDevices, table);
    RecomputeTotals();
    list->setFocus();
    if (list->rowCount() > 0)
        list->selectRow(0);
    // The table is the window's own until OK or Cancel: quotaTable starts empty.
    connect(list, &QTableWidget::itemChanged, this, &CQuota_Dlg::OnItemChanged);
}

void CQuota_Dlg::BuildLayout()
{
    list->setHorizontalHeaderLabels({QStringLiteral("Com Port"), QStringLiteral("Com Port Details"),
                                     QStringLiteral("Quota Type"), QStringLiteral("Assign Quota"),
                                     QStringLiteral("Last")});
    const int widths[] = {100, 250, 120, 120, 0};
    for (int c = 0; c < 5; ++c)
        list->setColumnWidth(c, widths[c]);
    list->setColumnHidden(kColLast, true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setShowGrid(true);
    list->verticalHeader()->hide();
    // Editing starts only on a double-click, a click on a selected cell, or the edit key.
    list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed);
    list->setItemDelegate(new CQuota_Cell_Delegate(list));

    auto *fields = new QGridLayout;
    const std::pair<const char *, QLineEdit *> rows[] = {
        {"Total Messages :", total}, {"Quota Assigned :", assigned}, {"Available Quota :", available}};
    for (int r = 0; r < 3; ++r) {
        fields->addWidget(new QLabel(QString::fromLatin1(rows[r].first)), r, 0);
        fields->addWidget(rows[r].second, r, 1);
    }
    auto *info = Tag(new QGroupBox(QStringLiteral("Information")), kInformation);
    auto *infoText = new QLabel(kQuotaInformation);
    infoText->setWordWrap(true);
    (new QVBoxLayout(info))->addWidget(infoText);

    auto *ok = Tag(new QPushButton(QStringLiteral("OK")), kOk);
    auto *cancel = Tag(new QPushButton(QStringLiteral("Cancel")), kCancel);
    auto *reset = Tag(new QPushButton(QStringLiteral("Reset")), kReset);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CQuota_Dlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CQuota_Dlg::reject);
    connect(reset, &QPushButton::clicked, this, &CQuota_Dlg::Reset);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    auto *lower = new QHBoxLayout;
    lower->addLayout(fields);
    lower->addWidget(info, 1);
    layout->addLayout(lower);
    layout->addLayout(buttons);
    resize(660, 420);
}

// Enter in the table ends a cell edit (its editor commits on Enter) and nothing
// more: half-edited quotas never close the window; its buttons do.
void CQuota_Dlg::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    QWidget *focus = focusWidget();
    // The focus may be the table itself or an editor inside it.
    if (enter && focus && (focus == list || list->isAncestorOf(focus))) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget *CQuota_Dlg::Control(int id) const
{
    // A linear search over all child widgets by their controlId property; null when none matches.
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->property("controlId").toInt() == id)
            return widget;
    }
    return nullptr;
}

// One row per reported device; its type, amount and check box from the table when
// the table has a line for its port, else "Auto" and checked.
void CQuota_Dlg::AddRows(const std::vector<CDevice_Record> &devices, const CQuota_Table &table)
{
    // No itemChanged while filling, so setup triggers no recount.
    const QSignalBlocker quiet(list);
    for (const CDevice_Record &record : devices) {
        // Port and details as the report's lines show them, without the blanks around.
        const QString portName = record.portName.trimmed();
        const QString portDetails = record.portDetails.trimmed();
        const int row = list->rowCount();
        list->insertRow(row);
        for (int c = 0; c < 5; ++c) {
            auto *item = new QTableWidgetItem;
            if (c != kColType && c != kColQuota)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            list->setItem(row, c, item);
        }
        list->item(row, kColPort)->setFlags(list->item(row, kColPort)->flags() | Qt::ItemIsUserCheckable);
        SetCell(row, kColPort, portName);
        SetCell(row, kColDetails, portDetails);
        // The table is looked up by the trimmed port name.
        CQuota_Line line{portName, portDetails};
        if (const CQuota_Line *found = table.LineOf(portName))
            line = *found;
        SetCell(row, kColType, line.TypeText());
        SetCell(row, kColQuota, line.AmountText());
        // Last starts equal to the type, so only a real change of type is acted on.
        SetCell(row, kColLast, line.TypeText());
        list->item(row, kColPort)->setCheckState(line.chosen ? Qt::Checked : Qt::Unchecked);
    }
}

void CQuota_Dlg::SetCell(int row, int column, const QString &text)
{
    // Restores the earlier flag rather than clearing it, so a nested write keeps the outer one
    // silent.
    const bool before = writing;
    writing = true;
    list->item(row, column)->setText(text);
    writing = before;
}

QString CQuota_Dlg::Cell(int row, int column) const
{
    const QTableWidgetItem *item = list->item(row, column);
    return item ? item->text() : QString();
}

bool CQuota_Dlg::Checked(int row) const
{
    return list->item(row, kColPort)->checkState() == Qt::Checked;
}

// A committed edit of the type or the amount; a check box alone changes no total.
void CQuota_Dlg::OnItemChanged(QTableWidgetItem *item)
{
    if (writing)
        return;
    const int row = item->row();
    if (item->column() == kColType) {
        const QString chosen = item->text();
        // Picking the type already in force, such as Auto on an Auto row, keeps the amount.
        if (chosen == Cell(row, kColLast))
            return;
        const bool manual = chosen == kQuotaManual;
        // Manual starts from 0; Auto puts the Auto text in the amount cell.
        SetCell(row, kColQuota, manual ? QStringLiteral("0") : kQuotaAuto);
        SetCell(row, kColLast, manual ? kQuotaManual : kQuotaAuto);
        RecomputeTotals();
    } else if (item->column() == kColQuota) {
        RecomputeTotals();
    }
}

qint64 CQuota_Dlg::CheckedManualSum() const
{
    qint64 sum = 0;
    for (int row = 0; row < list->rowCount(); ++row) {
        // Only checked rows whose type is not Auto count: with a total of 100 and checked Manual
        // rows of 30 and 50, Assigned reads 80 and Available 20.
        if (Checked(row) && Cell(row, kColType) != kQuotaAuto)
            sum += QuotaIntegerValue(Cell(row, kColQuota));
    }
    return sum;
}

void CQuota_Dlg::RecomputeTotals()
{
    const qint64 sum = CheckedManualSum();
    assigned->setText(QString::number(sum));
    // Available goes negative when the amounts exceed the total; accept() refuses that case.
    available->setText(QString::number(QuotaIntegerValue(total->text()) - sum));
}

void CQuota_Dlg::Reset()
{
    // The confirmation defaults to No.
    if (!CMessage_Box::Confirm(this, kMsgResetQuota, EMsg_Icon::Warning, EMsg_Answer::No))
        return;
    for (int row = 0; row < list->rowCount(); ++row) {
        // Every row, checked or not, goes back to Auto in its type, amount and Last cells.
        for (int c : {kColType, kColQuota, kColLast})
            SetCell(row, c, kQuotaAuto);
    }
    RecomputeTotals();
}

void CQuota_Dlg::EmptyTable()
{
    quotaTable = CQuota_Table();
}

bool CQuota_Dlg::ConfirmLesserQuota() const
{
    const QString question = LesserQuotaQuestion(total->text(), assigned->text(), available->text());
    return CMessage_Box::Show(const_cast<CQuota_Dlg *>(this),
                              {kCaptionConfirm, question, EMsg_Icon::Information, EMsg_Buttons::OkCancel}) ==
           EMsg_Answer::Ok;
}

void CQuota_Dlg::accept()
{
    bool checkedAuto = false;
    std::vector<CQuota_Line> lines;
    for (int row = 0; row < list->rowCount(); ++row) {
        // Any type other than Auto counts as manual; an Auto row stores 0 as its amount.
        const bool manual = Cell(row, kColType).trimmed() != kQuotaAuto;
        const CQuota_Line line{Cell(row, kColPort).trimmed(), Cell(row, kColDetails).trimmed(), manual,
                               manual ? QuotaIntegerValue(Cell(row, kColQuota)) : 0, Checked(row)};
        lines.push_back(line);
        checkedAuto = checkedAuto || (Checked(row) && line.IsAuto());
    }
    quotaTable = CQuota_Table(std::move(lines));
    // An empty list is refused after quotaTable was built, so the table is emptied again.
    if (list->rowCount() == 0) {
        EmptyTable();
        CMessage_Box::Inform(this, kMsgSelectValidDevice);
        return;
    }
    const qint64 totalMessages = QuotaIntegerValue(total->text());
    const qint64 sum = CheckedManualSum();
    // A total of 100 with 120 assigned is refused.
    if (totalMessages < sum) {
        CMessage_Box::Inform(this, kMsgQuotaTooLarge);
        EmptyTable();
        return;
    }
    // No question is asked when any checked row is Auto; otherwise an assignment below the total,
    // say 80 of 100, needs OK.
    if (!checkedAuto && sum < totalMessages && !ConfirmLesserQuota()) {
        EmptyTable();
        return;
    }
    // The total the quota was set against, which the caller reads through TotalAtAssignment().
    totalAtAssignment = totalMessages;
    QDialog::accept();
}

void CQuota_Dlg::reject()
{
    // Cancel hands back the table the window was given, so no edit made here reaches the caller.
    quotaTable = keptTable;
    QDialog::reject();
}
