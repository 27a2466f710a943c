/*
 * Collects the selected numbers on a background job, lists them, and writes one typed message into
 * those rows. StartFilling shows a please-wait window and runs collectNumbers away from the
 * dialog's widgets. When the job completes, the table is filled, the first row is selected, the
 * total is updated and filled is emitted. accept waits for a filling still in progress, requires a
 * non-empty message and a confirmation, and then hands the message to the context's apply through
 * AcceptAfter. The destructor also waits for a running fill.
 */
#include "gui/recipients/update_selected_dlg.h"

#include "gui/widgets/background_job.h"
#include "core/recipients/recipient_rules.h"
#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"
#include "gui/widgets/string_column_model.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <memory>

CUpdate_Selected_Dlg::CUpdate_Selected_Dlg(QWidget *parent, CContext context)
    : CWorker_Dialog(parent), context(std::move(context)), view(new QTableView(this)),
      messageEdit(new CLimited_Text_Edit(kComposerLimit, this)), counter(new QLabel(this)),
      total(new QLabel(QStringLiteral("Total Selected Numbers : 0"), this))
{
    setWindowTitle(QStringLiteral("Update Selected Messages"));
    auto *model = new CString_Column_Model(QStringLiteral("Selected Numbers"), this);
    view->setModel(model);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of one text line plus 4 pixels.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setMinimumWidth(180);

    messageEdit->setProperty("controlId", 1163);
    messageEdit->setMinimumSize(320, 200);
    counter->setText(CharactersText(0));
    connect(messageEdit, &CLimited_Text_Edit::countChanged, this,
            [this](int n) { counter->setText(CharactersText(n)); });

    auto *group = new QGroupBox(QStringLiteral("Selected Numbers List"), this);
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(view);
    groupLayout->addWidget(total);

    auto *ok = new QPushButton(QStringLiteral("Apply to Selected\nNumbers"), this);
    ok->setObjectName(QStringLiteral("applyToSelected"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CUpdate_Selected_Dlg::accept);
    connect(cancel, &QPushButton::clicked, this, &CUpdate_Selected_Dlg::reject);

    auto *right = new QVBoxLayout;
    right->addWidget(messageEdit, 1);
    right->addWidget(counter, 0, Qt::AlignRight);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    right->addLayout(buttons);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(right, 1);
}

CUpdate_Selected_Dlg::~CUpdate_Selected_Dlg()
{
    // Waits for a filling job still in progress before the dialog's members, which its completion
    // handler uses, are destroyed.
    if (filling)
        filling->Join();
}

void CUpdate_Selected_Dlg::StartFilling()
{
    // A fill already running is left alone; `filling` is cleared only in the completion handler,
    // so a new fill can start after that.
    if (filling)
        return;
    pleaseWait = new CPlease_Wait_Dlg(this, kMsgPleaseWait);
    pleaseWait->show();
    // The worker captures only the collect function and this shared result, never the dialog, so
    // the widgets are touched only in the completion handler.
    auto result = std::make_shared<QStringList>();
    filling = CBackground_Job::Run(
        this, [collect = context.collectNumbers, result] { *result = collect(); },
        [this, result] {
            // Once the job has ended, the collected numbers are moved into the dialog. Clearing
            // `pleaseWait` and `filling` makes IsFilling return false again.
            numbers = std::move(*result);
            static_cast<CString_Column_Model *>(view->model())->SetStrings(numbers);
            if (!numbers.isEmpty())
                view->selectRow(0);
            total->setText(QStringLiteral("Total Selected Numbers : %1").arg(numbers.size()));
            pleaseWait->close();
            pleaseWait->deleteLater();
            pleaseWait = nullptr;
            filling = nullptr;
            emit filled();
        });
}

QString CUpdate_Selected_Dlg::TotalText() const
{
    return total->text();
}

QString CUpdate_Selected_Dlg::CounterText() const
{
    return counter->text();
}

void CUpdate_Selected_Dlg::accept()
{
    // The numbers are still being read from the rows that the update replaces.
    if (filling)
        filling->Join();
    // An empty message is refused with a prompt, and the dialog stays open with focus in the
    // editor.
    const QString message = messageEdit->Text();
    if (message.isEmpty()) {
        CMessage_Box::Inform(this, kMsgEnterText);
        messageEdit->setFocus();
        return;
    }
    // If the warning is declined, the dialog stays open with the typed text kept.
    if (!CMessage_Box::Confirm(this, kMsgUpdateSelectedQuestion, EMsg_Icon::Warning))
        return;
    // AcceptAfter receives a function that calls the context's apply with the message and hands on
    // the `done` callback it is given.
    AcceptAfter([this, message](std::function<void()> done) { context.apply(message, std::move(done)); });
}

