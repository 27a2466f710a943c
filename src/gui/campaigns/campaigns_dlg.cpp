/*
 * Lists the campaigns of a PostgreSQL campaign database and lets the user connect to it, refresh
 * the list, stop, resume and join a campaign. Every database call goes through
 * CBackground_Job::Run with a shared result object: the first callable does the work, and the
 * second applies the result to the dialog. The `calls` counter marks a call under way. A Refresh
 * asked meanwhile sets refreshAgain and runs when CallEnded brings the counter back to zero. A 5 s
 * timer refreshes while no join is under way. Join checks the devices first, then runs a
 * CCampaign_Progress_Dlg modally on the shared store and refreshes after it closes.
 */
#include "gui/campaigns/campaigns_dlg.h"

#include "gui/campaigns/campaign_progress_dlg.h"
#include "gui/widgets/background_job.h"
#include "gui/sending/device_check_runner.h"
#include "gui/sending/send_command.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/campaigns/campaign_work.h"
#include "core/app/product.h"
#include "core/sending/device_check.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Interval of the automatic refresh. The timer is started only after a connection succeeds.
constexpr int kAutoRefreshMs = 5000;

const QString kNoDatabaseText = QStringLiteral(
    "No campaign database is set. Type the URL of its PostgreSQL server (postgresql://...) to use it in this "
    "session, or set BULKSMS_DATABASE before the program starts.");
const QString kConnectingText = QStringLiteral("Connecting to the campaign database...");
const QString kSelectFirstText = QStringLiteral("Select a campaign first.");

// Stores `id` as the controlId property that Control(id) searches for, and returns the widget so
// the call can wrap a new-expression.
template <class W> W *Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    return widget;
}

// Formats milliseconds as hours:minutes:seconds, truncated to whole seconds. Hours do not wrap:
// 3725000 ms gives 01:02:05, and 100 hours gives 100:00:00.
QString Clock(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

using CLoaded = CResult_Of<std::vector<CCampaign_Status>>;

// Every campaign with its rate and time left (one statement per campaign: the list
// holds a handful).
CLoaded LoadCampaigns(CCampaign_Store &store)
{
    // The first failing statement ends the load and its result is returned, so a partial list is
    // never shown.
    const auto listed = store.List();
    if (!listed.ok())
        return CLoaded(listed.result);
    std::vector<CCampaign_Status> loaded;
    for (const CCampaign_Summary &summary : listed.value) {
        auto status = store.Status(summary.info.id);
        if (!status.ok())
            return CLoaded(status.result);
        loaded.push_back(std::move(status.value));
    }
    return CLoaded(std::move(loaded));
}

} // namespace

// The order of these 12 headers must match CampaignCells. Show right-aligns every column from
// kCampaignRows on.
QStringList CampaignColumnHeaders()
{
    return {QStringLiteral("Campaign"),  QStringLiteral("State"),  QStringLiteral("Rows"),
            QStringLiteral("Waiting"),   QStringLiteral("Under way"), QStringLiteral("Sent"),
            QStringLiteral("Failed"),    QStringLiteral("Unconfirmed"), QStringLiteral("Excluded"),
            QStringLiteral("Done"),      QStringLiteral("Rate"),   QStringLiteral("Time left")};
}

// Done is the share of finished rows (sent, failed, unconfirmed, excluded) in the total, e.g. 30
// of 120 gives 25.0%; an empty campaign shows 0.0%. Under way adds the claimed and committing
// rows. A negative etaMs shows --:--:--.
QStringList CampaignCells(const CCampaign_Status &s)
{
    using R = ECampaign_Row_State;
    const CCampaign_Counts &c = s.counts;
    const qint64 total = c.Total();
    const qint64 finished = c.Of(R::Sent) + c.Of(R::Failed) + c.Of(R::Unconfirmed) + c.Of(R::Excluded);
    const double percent = total > 0 ? double(finished) * 100.0 / double(total) : 0.0;
    // Any state other than Running reads as Stopped.
    return {s.info.name,
            s.info.state == ECampaign_State::Running ? QStringLiteral("Running") : QStringLiteral("Stopped"),
            QString::number(total),
            QString::number(c.Of(R::Waiting)),
            QString::number(c.Of(R::Claimed) + c.Of(R::Committing)),
            QString::number(c.Of(R::Sent)),
            QString::number(c.Of(R::Failed)),
            QString::number(c.Of(R::Unconfirmed)),
            QString::number(c.Of(R::Excluded)),
            QStringLiteral("%1%").arg(percent, 0, 'f', 1),
            QStringLiteral("%1 per minute").arg(s.ratePerMinute, 0, 'f', 1),
            s.etaMs < 0 ? QStringLiteral("--:--:--") : Clock(s.etaMs)};
}

CCampaigns_Dlg::CCampaigns_Dlg(QWidget *parent, CContext context)
    : QDialog(parent), context(std::move(context)), checker(new CDevice_Check_Runner(this))
{
    Build();
    autoRefresh = new QTimer(this);
    autoRefresh->setInterval(kAutoRefreshMs);
    connect(checker, &CDevice_Check_Runner::Finished, this, &CCampaigns_Dlg::OnDevicesChecked);
    // The timer skips its refresh while a join is under way; the end of Join refreshes anyway.
    connect(autoRefresh, &QTimer::timeout, this, [this] {
        if (!joining)
            Refresh();
    });
    // With no URL in the context, the user types one. With a URL, the edit and the Connect button
    // stay hidden and the connection starts at once.
    if (this->context.url.isEmpty()) {
        database->setText(kNoDatabaseText);
        urlEdit->setFocus();
    } else {
        urlEdit->hide();
        connectButton->hide();
        Connect(this->context.url);
    }
    UpdateButtons();
}

CCampaigns_Dlg::~CCampaigns_Dlg() = default;

// Same lookup as the progress window's Control. An untagged widget reads as id 0.
QWidget *CCampaigns_Dlg::Control(int id) const
{
    for (QWidget *widget : findChildren<QWidget *>()) {
        if (widget->property("controlId").toInt() == id)
            return widget;
    }
    return nullptr;
}

void CCampaigns_Dlg::Build()
{
    using namespace campaigns_ctl;
    setWindowTitle(QStringLiteral("Campaigns"));
    auto *layout = new QVBoxLayout(this);
    database = Tag(new QLabel(this), kDatabase);
    database->setWordWrap(true);
    layout->addWidget(database);
    auto *urlRow = new QHBoxLayout;
    urlEdit = Tag(new QLineEdit(this), kUrl);
    urlEdit->setPlaceholderText(QStringLiteral("postgresql://server/database"));
    connectButton = Tag(new QPushButton(QStringLiteral("Connect"), this), kConnect);
    urlRow->addWidget(urlEdit, 1);
    urlRow->addWidget(connectButton);
    layout->addLayout(urlRow);
    // With BULKSMS_DATABASE set, Connect tries its server again after a failure.
    connect(connectButton, &QPushButton::clicked, this, [this] {
        // The context's URL takes precedence over the typed text, so Connect retries that URL. An
        // empty result does nothing.
        const QString url = this->context.url.isEmpty() ? urlEdit->text().trimmed() : this->context.url;
        if (!url.isEmpty())
            Connect(url);
    });
    connect(urlEdit, &QLineEdit::returnPressed, connectButton, &QPushButton::click);

    model = new QStandardItemModel(0, kCampaignColumnCount, this);
    model->setHorizontalHeaderLabels(CampaignColumnHeaders());
    view = Tag(new QTableView(this), kList);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    view->horizontalHeader()->setSectionResizeMode(kCampaignName, QHeaderView::Stretch);
    layout->addWidget(view, 1);
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    state = Tag(new QLabel(this), kState);
    state->setWordWrap(true);
    layout->addWidget(state);

    auto *buttons = new QHBoxLayout;
    // The entry with a null caption stands for the stretch that pushes Close to the right edge.
    const std::pair<int, const char *> captions[] = {
        {kRefresh, "Refresh"}, {kJoin, "Join"}, {kStop, "Stop"}, {kResume, "Resume"}, {0, nullptr}, {kClose, "Close"}};
    for (const auto &[id, caption] : captions) {
        if (!caption) {
            buttons->addStretch(1);
            continue;
        }
        buttons->addWidget(Tag(new QPushButton(QString::fromLatin1(caption), this), id));
    }
    layout->addLayout(buttons);
    // The buttons are found again by their controlId, so no member is kept for them.
    auto button = [this](int id) { return qobject_cast<QPushButton *>(Control(id)); };
    connect(button(kRefresh), &QPushButton::clicked, this, &CCampaigns_Dlg::Refresh);
    connect(button(kJoin), &QPushButton::clicked, this, &CCampaigns_Dlg::Join);
    connect(button(kStop), &QPushButton::clicked, this, [this] { SetSelectedState(ECampaign_State::Stopped); });
    connect(button(kResume), &QPushButton::clicked, this, [this] { SetSelectedState(ECampaign_State::Running); });
    connect(button(kClose), &QPushButton::clicked, this, &QDialog::accept);
    resize(900, 420);
}

// Join and Stop need a selected running campaign, and Resume needs a selected stopped one. Connect
// is enabled only while disconnected and with no call under way.
void CCampaigns_Dlg::UpdateButtons()
{
    const CCampaign_Status *selected = Selected();
    Control(campaigns_ctl::kRefresh)->setEnabled(Connected());
    Control(campaigns_ctl::kJoin)->setEnabled(selected != nullptr && selected->info.state == ECampaign_State::Running);
    Control(campaigns_ctl::kStop)->setEnabled(selected != nullptr && selected->info.state == ECampaign_State::Running);
    Control(campaigns_ctl::kResume)->setEnabled(selected != nullptr && selected->info.state == ECampaign_State::Stopped);
    connectButton->setEnabled(!Connected() && calls == 0);
}

// The URL is never shown, stored or traced: it may hold a password. Messages name the
// server by Where().
void CCampaigns_Dlg::Connect(const QString &url)
{
    // A Connect while another call is under way, or after a connection succeeded, is ignored.
    if (calls > 0 || Connected())
        return;
    ++calls;
    database->setText(kConnectingText);
    state->clear();
    UpdateButtons();
    // The shared result starts as a CannotOpen failure with empty text; the background call
    // overwrites it with Open's result.
    auto opened = std::make_shared<CResult_Of<std::unique_ptr<CCampaign_Store>>>(CResult::Fail(EResult_Code::CannotOpen, QString()));
    CBackground_Job::Run(
        this, [url, opened] { *opened = CCampaign_Store::Open(url); },
        [this, opened] {
            --calls;
            // On failure, the prompt text returns only when no context URL is set. The Connect
            // button reappears either way, so the user can try again.
            if (!opened->ok()) {
                database->setText(context.url.isEmpty() ? kNoDatabaseText : QString());
                connectButton->show();
                ShowTrouble(opened->result);
                UpdateButtons();
                return;
            }
            // The store becomes shared, so background calls and the progress window can each keep
            // it alive.
            store = std::shared_ptr<CCampaign_Store>(std::move(opened->value));
            urlEdit->clear();
            urlEdit->hide();
            connectButton->hide();
            database->setText(QStringLiteral("Campaigns of the database %1").arg(store->Where()));
            // The timer starts only here, so periodic refreshes always run on a connected store.
            autoRefresh->start();
            Refresh();
        });
}

// A CannotOpen failure after connecting is shown as the waiting text with the cause in brackets.
// Other results, and failures before connecting, show their own text.
void CCampaigns_Dlg::ShowTrouble(const CResult &result)
{
    state->setText(Connected() && result.code == EResult_Code::CannotOpen
                       ? QStringLiteral("%1 (%2)").arg(kCampaignWaitingText, result.text)
                       : result.text);
}

// A refresh queued while calls were under way runs only when the last of them ends.
void CCampaigns_Dlg::CallEnded()
{
    --calls;
    if (calls == 0 && refreshAgain) {
        refreshAgain = false;
        Refresh();
    }
}

// A refresh asked while a call is under way follows it, so that the list shows what
// that call did.
void CCampaigns_Dlg::Refresh()
{
    if (!Connected())
        return;
    if (calls > 0) {
        refreshAgain = true;
        return;
    }
    ++calls;
    UpdateButtons();
    auto loaded = std::make_shared<CLoaded>(CResult::Fail(EResult_Code::CannotOpen, QString()));
    // The load captures its own copy of the store pointer, so it keeps the store alive by itself.
    CBackground_Job::Run(
        this, [kept = store, loaded] { *loaded = LoadCampaigns(*kept); },
        [this, loaded] {
            if (!loaded->ok()) {
                ShowTrouble(loaded->result);
                UpdateButtons();
            } else {
                state->clear();
                Show(std::move(loaded->value));
            }
            // CallEnded runs last, so a refresh queued during this load starts only after the list
            // has been shown.
            CallEnded();
        });
}

// The selection stays on the same campaign across refreshes.
void CCampaigns_Dlg::Show(std::vector<CCampaign_Status> loaded)
{
    // The selected campaign is remembered by id before `campaigns` is replaced, because Selected
    // points into the old vector.
    const CCampaign_Status *was = Selected();
    const qint64 selectedId = was ? was->info.id : 0;
    campaigns = std::move(loaded);
    model->setRowCount(int(campaigns.size()));
    int selectRow = -1;
    for (int r = 0; r < int(campaigns.size()); ++r) {
        const QStringList cells = CampaignCells(campaigns[size_t(r)]);
        for (int c = 0; c < cells.size(); ++c) {
            QStandardItem *item = model->item(r, c);
            if (!item) {
                item = new QStandardItem;
                if (c >= kCampaignRows)
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                model->setItem(r, c, item);
            }
            // Items are reused, and a cell whose text has not changed is left alone.
            if (item->text() != cells[c])
                item->setText(cells[c]);
        }
        if (campaigns[size_t(r)].info.id == selectedId)
            selectRow = r;
    }
    // If the remembered campaign is gone, the first row is selected, but only when nothing else is
    // selected.
    if (selectRow >= 0)
        view->selectRow(selectRow);
    else if (!campaigns.empty() && !view->selectionModel()->hasSelection())
        view->selectRow(0);
    UpdateButtons();
}

// Returns a pointer into `campaigns`, valid only until the next Show replaces the vector. A
// selected row beyond the vector gives null.
const CCampaign_Status *CCampaigns_Dlg::Selected() const
{
    const QModelIndexList rows = view->selectionModel()->selectedRows();
    if (rows.isEmpty() || rows.first().row() >= int(campaigns.size()))
        return nullptr;
    return &campaigns[size_t(rows.first().row())];
}

// As Send does, the devices are checked first (behind the please-wait window) and a
// failed one is left out only when the user agrees.
void CCampaigns_Dlg::Join()
{
    const CCampaign_Status *selected = Selected();
    if (!selected || !Connected()) {
        CMessage_Box::Inform(this, kSelectFirstText);
        return;
    }
    if (joining)
        return;
    // A missing devices callback counts as no devices.
    const std::vector<CRun_Device> devices = context.devices ? context.devices() : std::vector<CRun_Device>{};
    if (devices.empty()) {
        CMessage_Box::Inform(this, NoDeviceText());
        return;
    }
    // A campaign whose run options this program cannot read is refused before any device check.
    const auto options = CampaignRunOptions(selected->info, devices);
    if (!options) {
        CMessage_Box::Inform(this, QStringLiteral("Campaign %1 was not written by this program.").arg(selected->info.name));
        return;
    }
    // The campaign and options are copied because the check ends later, in OnDevicesChecked, and a
    // refresh could replace `campaigns` meanwhile. `joining` also blocks a second Join and the
    // timer's refreshes.
    joining = true;
    joiningCampaign = *selected;
    joiningOptions = *options;
    pleaseWait = new CPlease_Wait_Dlg(this, kMsgPleaseWait);
    pleaseWait->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog is disabled while the please-wait window shows; OnDevicesChecked enables it
    // again.
    setEnabled(false);
    pleaseWait->show();
    checker->Start(devices, context.pacing ? context.pacing() : CPacing::Product());
}

void CCampaigns_Dlg::OnDevicesChecked(const std::vector<CDevice_Check_Failure> &failures)
{
    if (pleaseWait)
        pleaseWait->close();
    setEnabled(true);
    std::vector<CRun_Device> &devices = joiningOptions.devices;
    if (!failures.empty()) {
        QString list;
        for (const CDevice_Check_Failure &failure : failures)
            list += failure.device.displayText + u'\n';
        // Leaving devices out is offered only when at least one device passed. For example, 1
        // failure of 3 devices asks the user; 3 of 3 only informs and ends the join.
        const bool proceed =
            failures.size() < devices.size() &&
            CMessage_Box::Show(this, {kCaptionMessage, SomeDevicesFailedQuestion(list), EMsg_Icon::Information,
                                      EMsg_Buttons::YesNo}) == EMsg_Answer::Yes;
        if (failures.size() >= devices.size())
            CMessage_Box::Inform(this, AllDevicesFailedText(list));
        if (!proceed) {
            joining = false;
            return;
        }
        // Failed devices are removed by port number from the copied options the campaign will use.
        std::erase_if(devices, [&](const CRun_Device &device) {
            return std::any_of(failures.begin(), failures.end(),
                               [&](const CDevice_Check_Failure &f) { return f.device.portNumber == device.portNumber; });
        });
    }
    CCampaign_Work_Setup setup;
    setup.campaign = joiningCampaign.info;
    setup.owner = CampaignWorkerName();
    setup.origin = QStringLiteral("window");
    setup.options = joiningOptions;
    if (context.pacing)
        setup.pacing = context.pacing();
    {
        // The progress window runs modally in its own scope, so its destructor, which waits for
        // the work, has run before the list is refreshed.
        CCampaign_Progress_Dlg progress(this, store, std::move(setup), joiningCampaign.counts.Total());
        CDialog_Runner::Run(progress);
    }
    // `joining` clears only after the window is gone, which lets the timer refresh again.
    joining = false;
    Refresh();
}

void CCampaigns_Dlg::SetSelectedState(ECampaign_State wanted)
{
    const CCampaign_Status *selected = Selected();
    if (!selected || !Connected()) {
        CMessage_Box::Inform(this, kSelectFirstText);
        return;
    }
    // Unlike Refresh, this call does not wait for other calls; it only counts itself.
    ++calls;
    auto set = std::make_shared<CResult>();
    CBackground_Job::Run(
        this, [kept = store, id = selected->info.id, wanted, set] { *set = kept->SetState(id, wanted); },
        [this, set] {
            if (!set->ok())
                ShowTrouble(*set);
            // A refresh always follows, whether the change succeeded or not, so the list shows the
            // database's actual state.
            refreshAgain = true;
            CallEnded();
        });
}

// Reads the database URL from BULKSMS_DATABASE. The callbacks hold a reference to `send`, which
// stays valid because the dialog runs to its end inside this function.
void OpenCampaignsWindow(QWidget *parent, const CSend_Command &send)
{
    CCampaigns_Dlg::CContext context;
    context.url = qEnvironmentVariable("BULKSMS_DATABASE");
    context.devices = [&send] { return send.ConfirmedDevices(); };
    context.pacing = [&send] { return send.pacing; };
    CCampaigns_Dlg dialog(parent, std::move(context));
    CDialog_Runner::Run(dialog);
}
