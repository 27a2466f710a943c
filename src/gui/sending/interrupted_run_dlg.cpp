/*
 * Builds the two windows shown for a run that stopped before it ended: the offer, which returns
 * the chosen action as its dialog result, and a read-only list of the run's stored rows. Each
 * offer button ends the window through done() with its EResult value, so exec() yields kResume,
 * kShow or kDiscard. Closing the window rejects it with 0, which is kLater. CRun_Rows_Dlg wraps a
 * CRun_Rows_Model that owns its copies of the rows and the port texts, so the list stays as it was
 * when the window opened.
 */
#include "gui/sending/interrupted_run_dlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// The six headers, in the order data() fills its columns; columnCount and headerData both read
// this list, so a column added here also needs a case in data().
const QStringList kRowColumns{QStringLiteral("Row"),    QStringLiteral("Number"),   QStringLiteral("State"),
                              QStringLiteral("Device"), QStringLiteral("Attempts"), QStringLiteral("Result")};

} // namespace

CInterrupted_Run_Dlg::CInterrupted_Run_Dlg(QWidget *parent, const QString &question,
                                           const std::vector<CRun_Row_Record> &unconfirmed, bool sendUnconfirmedOn)
    : QDialog(parent), question(question)
{
    setWindowTitle(QStringLiteral("Interrupted Run"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(question, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // The caption, the list and the box exist only when some rows are unconfirmed; otherwise both
    // pointers stay null.
    if (!unconfirmed.empty()) {
        auto *caption = new QLabel(QStringLiteral("Unconfirmed rows (they may have been delivered already):"), this);
        caption->setWordWrap(true);
        layout->addWidget(caption);
        unconfirmedList = new QTableWidget(int(unconfirmed.size()), 2, this);
        unconfirmedList->setHorizontalHeaderLabels({QStringLiteral("Number"), QStringLiteral("Message")});
        unconfirmedList->verticalHeader()->hide();
        unconfirmedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        unconfirmedList->horizontalHeader()->setStretchLastSection(true);
        for (int i = 0; i < int(unconfirmed.size()); ++i) {
            unconfirmedList->setItem(i, 0, new QTableWidgetItem(unconfirmed[size_t(i)].number));
            unconfirmedList->setItem(i, 1, new QTableWidgetItem(unconfirmed[size_t(i)].message));
        }
        unconfirmedList->setWordWrap(false);
        unconfirmedList->resizeColumnToContents(0);
        // A few rows show; more scroll.
        unconfirmedList->setMaximumHeight(unconfirmedList->horizontalHeader()->sizeHint().height()
                                          + 6 * unconfirmedList->verticalHeader()->defaultSectionSize() + 4);
        layout->addWidget(unconfirmedList);
        sendUnconfirmed = new QCheckBox(QStringLiteral("Send the unconfirmed rows again too"), this);
        // Starts ticked or not as the caller passes; only the box's state at closing counts, read
        // through SendUnconfirmed().
        sendUnconfirmed->setChecked(sendUnconfirmedOn);
        layout->addWidget(sendUnconfirmed);
    }
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Each button ends the window with its own EResult, so the map keys and the exec() result
    // share these values; kLater gets no button, and Button(kLater) returns null.
    for (const auto &[result, caption] : {std::pair{kResume, QStringLiteral("Resume")},
                                          std::pair{kShow, QStringLiteral("Show")},
                                          std::pair{kDiscard, QStringLiteral("Discard")}}) {
        auto *button = new QPushButton(caption, this);
        buttons[result] = button;
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    }
    // Enter picks Resume.
    buttons[kResume]->setDefault(true);
    layout->addLayout(row);
    setMinimumWidth(480);
}

QString CInterrupted_Run_Dlg::Question() const
{
    return question;
}

bool CInterrupted_Run_Dlg::SendUnconfirmed() const
{
    // False both when the box was never built and when it is unticked.
    return sendUnconfirmed && sendUnconfirmed->isChecked();
}

QPushButton *CInterrupted_Run_Dlg::Button(EResult result) const
{
    const auto found = buttons.find(result);
    return found == buttons.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------- the rows

CRun_Rows_Model::CRun_Rows_Model(std::vector<CRun_Row_Record> rows, std::map<int, QString> deviceTexts, QObject *parent)
    : QAbstractTableModel(parent), rows(std::move(rows)), deviceTexts(std::move(deviceTexts))
{
}

int CRun_Rows_Model::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : int(rows.size());
}

int CRun_Rows_Model::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(kRowColumns.size());
}

QVariant CRun_Rows_Model::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= int(rows.size()))
        return {};
    const CRun_Row_Record &row = rows[size_t(index.row())];
    switch (index.column()) {
    case 0:
        // Stored indices count from zero and the list counts from one, so index 0 reads "1".
        return QString::number(row.index + 1);
    case 1:
        return row.number;
    case 2:
        // The run is no longer sending: a row still committing may be on a phone.
        return RowStateKey(row.state == ERun_Row_State::Committing ? ERun_Row_State::Unconfirmed : row.state);
    case 3: {
        // A row never given a device (port zero or less) leaves the cell blank; a port missing
        // from deviceTexts, say 7, reads "COM7".
        if (row.port <= 0)
            return QString();
        const auto known = deviceTexts.find(row.port);
        return known != deviceTexts.end() ? known->second : QStringLiteral("COM%1").arg(row.port);
    }
    case 4:
        return QString::number(row.attempts);
    case 5:
        return row.result;
    default:
        return {};
    }
}

QVariant CRun_Rows_Model::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The section bounds keep a stray header request from indexing past the six names.
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section >= kRowColumns.size())
        return {};
    return kRowColumns[section];
}

CRun_Rows_Dlg::CRun_Rows_Dlg(QWidget *parent, std::vector<CRun_Row_Record> rows, std::map<int, QString> deviceTexts)
    : QDialog(parent), view(new QTableView(this))
{
    setWindowTitle(QStringLiteral("Rows of the Interrupted Run"));
    // The view parents the model, so the model is destroyed with the window.
    view->setModel(new CRun_Rows_Model(std::move(rows), std::move(deviceTexts), view));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->verticalHeader()->hide();
    view->setWordWrap(false);
    view->horizontalHeader()->setStretchLastSection(true);
    view->resizeColumnsToContents(); // measured on the rows in sight, so a long run opens at once
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(view);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(close);
    layout->addLayout(row);
    resize(720, 420);
}
