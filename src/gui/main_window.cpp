/*
 * Builds and drives the main window of a bulk SMS sender: a recipient table with number entry on
 * the left, a message composer and sending options on the right, and a command bar below, all
 * inside a scroll area so the contents keep their design size on small screens. Every widget is
 * registered by numeric id through Tag, so Control(id) can reach it later, including hidden
 * controls that are never shown. Bulk list edits go through RunListJob, which copies the recipient
 * list on a worker, lets a job change the copy, then swaps it into the model and re-enables the
 * window. Commands handled outside this window leave as laterCommand(id), and most entry points
 * return early while busyOperation is set, so only one list job runs at a time.
 */
#include "main_window.h"

#include "app/data_folder.h"
#include "app/product.h"
#include "apply_message_dlg.h"
#include "dialog_runner.h"
#include "import_report.h"
#include "limited_text_edit.h"
#include "link_label.h"
#include "list_worker.h"
#include "message_box.h"
#include "paste_numbers_dlg.h"
#include "please_wait_dlg.h"
#include "recipient_table_model.h"
#include "recipients/number_rules.h"
#include "replace_or_append_dlg.h"
#include "row_editor_dlg.h"
#include "update_selected_dlg.h"
#include "wizard_invitation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

const QColor kBackground(241, 244, 250);
const QColor kLinkBlue(0, 0, 200);
const QColor kStatusRed(220, 0, 0);

// The option defaults further down are indices into these two lists, so inserting, removing or
// reordering entries changes which value checking the box selects.
const QStringList kPauseCounts = {"1",  "2",  "3",   "4",   "5",   "10",  "15",  "20",  "25",  "50",
                                  "75", "100", "150", "200", "250", "300", "400", "500", "1000"};
const QStringList kPauseDurations = {
    " 5  Seconds", "10 Seconds", "15 Seconds", "20 Seconds", "25 Seconds", "30 Seconds",
    "35 Seconds",  "40 Seconds", "45 Seconds", "50 Seconds", "55 Seconds", " 1  Minute",
    " 2  Minutes", " 3  Minutes", " 4  Minutes", " 5  Minutes", " 6  Minutes", " 7  Minutes",
    " 8  Minutes", " 9  Minutes", "10 Minutes", "20 Minutes", "30 Minutes", "40 Minutes",
    "50 Minutes",  " 1  Hour",   " 2  Hours",  " 4  Hours",  " 5  Hours",  " 8  Hours",
    "10 Hours",    "12 Hours"};
constexpr int kPauseCountOnCheck = 6;     // "15"
constexpr int kPauseDurationOnCheck = 12; // " 2  Minutes"

const QString kResetQuestion = QStringLiteral("Are you sure you want to continue to reset?");
const QString kExitQuestion = QStringLiteral("Do you want to exit from ZENQ Doro RUV Software?");
// Shown by FitToScreen when it is given an empty work area and falls back to the plain design
// size.
const QString kScreenFitFailed = QStringLiteral("Manage size according to screen resolution.");

// The full-width picture at the top of the window.
class CBanner : public QWidget
{
public:
    // The fixed height keeps the banner from growing when the window gets taller; the stretch goes
    // to the body layout instead.
    explicit CBanner(QWidget *parent) : QWidget(parent) { setFixedHeight(46); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The gradient runs horizontally across the current width, so it is rebuilt on every paint
        // and follows resizes.
        QLinearGradient g(0, 0, width(), 0);
        g.setColorAt(0, QColor(16, 58, 122));
        g.setColorAt(1, QColor(58, 128, 200));
        p.fillRect(rect(), g);
        QFont f = font();
        // The product name is drawn at 1.7 times the widget font size in bold; the tagline uses
        // the plain font in italics.
        f.setPointSizeF(f.pointSizeF() * 1.7);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // Both texts use the same rectangle inset by 16 pixels on each side, one aligned left and
        // one right, so they meet in the middle only when the window is very narrow.
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, kProductName);
        QFont s = font();
        s.setItalic(true);
        p.setFont(s);
        p.setPen(QColor(220, 232, 250));
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("Bulk SMS through GSM USB modems"));
    }
};

// Sets the WindowText role, which QLabel uses for its text colour; the widget's other palette
// roles stay as they were.
void SetTextColour(QWidget *w, const QColor &c)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, c);
    w->setPalette(pal);
}

} // namespace

// Stores the id both as the dynamic property "controlId" and in the controls map, which is what
// Control(id) reads. Returning the same pointer with its concrete type lets callers tag a widget
// and keep using it as a QPushButton, QCheckBox and so on in one expression.
template <class W> W *CZENQ_Bulk_SMSDlg::Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    controls.insert(id, widget);
    return widget;
}

// The model is created in the initialiser list because BuildContent hands it to the table view;
// Initialise runs last because it looks widgets up by id and needs every one of them to exist.
CZENQ_Bulk_SMSDlg::CZENQ_Bulk_SMSDlg(QWidget *parent)
    : QWidget(parent), model(new CRecipient_Table_Model(this))
{
    // The real contents live in their own widget inside the scroll area, which FitToScreen relies
    // on to keep the design size and show scroll bars when the window is smaller.
    content = BuildContent();
    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(content);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    Initialise();
}

CZENQ_Bulk_SMSDlg::~CZENQ_Bulk_SMSDlg()
{
    // Blocks until a running list job ends, because that job's finish callback writes to this
    // window's model and widgets.
    if (busyOperation)
        busyOperation->wait();
}

// ---------------------------------------------------------------- layout

QWidget *CZENQ_Bulk_SMSDlg::BuildContent()
{
    // Children get no parent here; adding them to layouts that end in this widget reparents them,
    // and the widget itself is reparented by QScrollArea::setWidget.
    auto *w = new QWidget;
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kBackground);
    pal.setColor(QPalette::WindowText, Qt::black);
    w->setPalette(pal);

    auto *banner = Tag(new CBanner(w), 1257);
    auto *bannerFrame = Tag(new QWidget(w), 1099); // the static the picture is drawn over
    bannerFrame->hide();

    // The recipient side gets 11 parts of the spare width and the composer side 9.
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);
    columns->addWidget(BuildRecipientSide(), 11);
    columns->addWidget(BuildComposerSide(), 9);

    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(banner);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(10, 0, 10, 0);
    body->setSpacing(8);
    body->addLayout(columns, 1);
    body->addWidget(BuildCommandBar());
    layout->addLayout(body, 1);
    // Called after the visible layout is built so the hidden controls are plain children of the
    // content widget and take no place in any layout.
    BuildHiddenControls(w);
    return w;
}

QWidget *CZENQ_Bulk_SMSDlg::BuildRecipientSide()
{
    auto *side = new QWidget;
    auto *v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);

    auto *entryGroup = Tag(new QGroupBox(QStringLiteral("Enter Recipient Number")), 1051);
    auto *entryRow = new QHBoxLayout(entryGroup);
    numberEntry = Tag(new QLineEdit, 1000);
    // The entry refuses typing beyond kMaxNumberLength, so a number longer than that never reaches
    // OnAdd.
    numberEntry->setMaxLength(kMaxNumberLength);
    auto *add = Tag(new QPushButton(QStringLiteral("Add")), 1054);
    entryRow->addWidget(numberEntry, 1);
    entryRow->addWidget(add);
    connect(add, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnAdd);
    v->addWidget(entryGroup);

    auto *importGroup = Tag(new QGroupBox(QStringLiteral("Import and Composing Options")), 1108);
    auto *ig = new QGridLayout(importGroup);
    auto *load = Tag(new QPushButton(QStringLiteral("Load Contacts From File")), 1005);
    auto *paste = Tag(new QPushButton(QStringLiteral("Add or Paste numbers Manually")), 1107);
    auto *dynamic = Tag(
        new QPushButton(QStringLiteral("Send unique or personalized SMS to every Contact using Excel")),
        1101);
    ig->addWidget(load, 0, 0);
    ig->addWidget(paste, 0, 1);
    ig->addWidget(dynamic, 1, 0, 1, 2);
    // Loading from a file is ignored while a list job runs, because a new import would replace the
    // list the worker is copying.
    connect(load, &QPushButton::clicked, this, [this] {
        if (!busyOperation)
            emit laterCommand(1005);
    });
    connect(paste, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnPasteManually);
    connect(dynamic, &QPushButton::clicked, this, [this] {
        if (!busyOperation)
            emit laterCommand(1101);
    });
    v->addWidget(importGroup);

    // Starts at zero; UpdateTotalNumbersLabel keeps the text in step with the model after every
    // change.
    totalNumbers = Tag(new QLabel(TotalNumbersText(0)), 1102);
    QFont bold = totalNumbers->font();
    bold.setBold(true);
    totalNumbers->setFont(bold);
    v->addWidget(totalNumbers);

    list = Tag(new QTableView, 1003);
    list->setModel(model);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setShowGrid(true);
    list->setWordWrap(false);
    list->setTabKeyNavigation(false);
    // Row numbers are hidden, and the editing triggers are off because rows change only through
    // the row editor dialog.
    list->verticalHeader()->hide();
    // Fixed row heights keep a million rows cheap to lay out.
    list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
    list->horizontalHeader()->setHighlightSections(false);
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The number column gets 140 pixels and the message column a wide 1000 pixels, so long
    // messages scroll horizontally instead of wrapping.
    list->horizontalHeader()->resizeSection(0, 140);
    list->horizontalHeader()->resizeSection(1, 1000);
    list->setMinimumHeight(160);
    // The filter lets eventFilter handle Enter, Delete, Escape and focus for the table.
    list->installEventFilter(this);
    connect(list, &QTableView::doubleClicked, this, [this] {
        // A double click opens the row editor only when no sending run is active.
        if (!sendingRunActive)
            OnEditRow();
    });
    v->addWidget(list, 1);

    auto *buttons = new QHBoxLayout;
    auto *update = Tag(new QPushButton(QStringLiteral("Update Selected Messages")), 1135);
    auto *exportButton = Tag(new QPushButton(QStringLiteral("Export")), 1114);
    auto *clearSelected = Tag(new QPushButton(QStringLiteral("Clear Selected")), 1056);
    auto *clearAll = Tag(new QPushButton(QStringLiteral("Clear All")), 1094);
    buttons->addWidget(update);
    buttons->addWidget(exportButton);
    buttons->addStretch();
    buttons->addWidget(clearSelected);
    buttons->addWidget(clearAll);
    connect(update, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnUpdateSelected);
    // Export needs rows; an empty list gets a message and focus returns to the number entry
    // instead of forwarding the command.
    connect(exportButton, &QPushButton::clicked, this, [this] {
        if (busyOperation)
            return;
        if (model->RowCount() == 0) {
            CMessage_Box::Inform(this, kMsgListEmpty);
            numberEntry->setFocus();
            return;
        }
        emit laterCommand(1114);
    });
    connect(clearSelected, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnClearSelected);
    connect(clearAll, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnClearAll);
    v->addLayout(buttons);

    auto *checks = new QHBoxLayout;
    unicodeSwitch = Tag(new QCheckBox(QStringLiteral("Enable non-English (Unicode) characters support")), 1134);
    skipDuplicates = Tag(new QCheckBox(QStringLiteral("Skip Duplicate Numbers")), 1063);
    checks->addWidget(unicodeSwitch);
    checks->addStretch();
    checks->addWidget(skipDuplicates);
    v->addLayout(checks);
    return side;
}

QWidget *CZENQ_Bulk_SMSDlg::BuildComposerSide()
{
    auto *side = new QWidget;
    auto *v = new QVBoxLayout(side);
    v->setContentsMargins(0, 0, 0, 0);

    // Device selection line.
    auto *deviceGroup = new QGroupBox;
    auto *dg = new QGridLayout(deviceGroup);
    // Both device labels are clickable; their handlers below ignore clicks until a device is
    // selected.
    selectedDeviceCaption = Tag(new CLink_Label(QStringLiteral("Selected Device :")), 1016);
    selectedDeviceText = Tag(new CLink_Label(QStringLiteral("No Mobile Phone Device is selected.")), 1100);
    SetTextColour(selectedDeviceText, kLinkBlue);
    quotaSwitch = Tag(new QCheckBox, 1263);
    quotaLink = Tag(new CLink_Label(QStringLiteral("Click here Quota Management")), 1268);
    SetTextColour(quotaLink, kLinkBlue);
    quotaLink->setCursor(Qt::PointingHandCursor);
    // The visible device list is mirrored into the hidden deviceMirror combo; both receive the
    // same items in ApplyWizardOutcome.
    deviceList = Tag(new QComboBox, 1010);
    deviceList->setMinimumWidth(200);
    wizardButton = Tag(new QPushButton(QStringLiteral("Mobile Phone Connection Wizard")), 1007);
    // The invitation takes the wizard button's place while no device is known;
    // ShowWizardInvitation shows exactly one of the two.
    invitation = Tag(new CWizard_Invitation(QStringLiteral("Mobile Phone Connection Wizard")), 1255);
    auto *quotaRow = new QHBoxLayout;
    quotaRow->addWidget(quotaSwitch);
    quotaRow->addWidget(quotaLink);
    quotaRow->addStretch();
    dg->addWidget(selectedDeviceCaption, 0, 0);
    dg->addWidget(selectedDeviceText, 0, 1);
    dg->addWidget(deviceList, 1, 0, 1, 2);
    dg->addLayout(quotaRow, 2, 0, 1, 2);
    auto *wizardRow = new QHBoxLayout;
    wizardRow->addWidget(wizardButton, 1);
    wizardRow->addWidget(invitation, 1);
    dg->addLayout(wizardRow, 3, 0, 1, 2);
    dg->setColumnStretch(1, 1);
    v->addWidget(deviceGroup);

    connect(wizardButton, &QPushButton::clicked, this, [this] { emit laterCommand(1007); });
    connect(invitation, &CWizard_Invitation::clicked, this, [this] { emit laterCommand(1255); });
    connect(quotaLink, &CLink_Label::clicked, this, [this] {
        // The quota link is disabled until the quota switch is checked, so this gate keeps clicks
        // on the greyed link from forwarding the command.
        if (quotaLink->isEnabled())
            emit laterCommand(1268);
    });
    connect(selectedDeviceCaption, &CLink_Label::clicked, this, [this] {
        if (!selectedDevice.isEmpty())
            emit laterCommand(1016);
    });
    connect(selectedDeviceText, &CLink_Label::clicked, this, [this] {
        // Opening the selected device is blocked while a list job runs, unlike the caption, which
        // only needs a selected device.
        if (!selectedDevice.isEmpty() && !busyOperation)
            emit laterCommand(1100);
    });
    connect(deviceList, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Clearing the combo reports index -1, which is ignored so the mirror is not moved to an
        // invalid item.
        if (index < 0)
            return;
        const QString text = deviceList->itemText(index);
        // The entry "All Device" maps to the mirror's last item; any other entry selects the
        // mirror item with exactly the same text, which is -1 if none matches.
        if (text == QStringLiteral("All Device"))
            deviceMirror->setCurrentIndex(deviceMirror->count() - 1);
        else
            deviceMirror->setCurrentIndex(deviceMirror->findText(text, Qt::MatchExactly));
    });

    // Composer.
    auto *composerGroup = new QGroupBox;
    auto *cg = new QVBoxLayout(composerGroup);
    auto *head = new QHBoxLayout;
    auto *caption = Tag(new QLabel(QStringLiteral("Message Composer :")), 1200);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    counter = Tag(new QLabel(CharactersText(0)), 1004);
    messageType = Tag(new QComboBox, 1006);
    // Index 1 is "Standard SMS", which Initialise and OnReset both select as the default.
    messageType->addItems({QStringLiteral("Notification"), QStringLiteral("Standard SMS")});
    head->addWidget(caption);
    head->addStretch();
    head->addWidget(counter);
    head->addSpacing(8);
    head->addWidget(messageType);
    // The composer enforces kComposerLimit itself and reports the new count through countChanged.
    composer = Tag(new CLimited_Text_Edit(kComposerLimit), 1001);
    composer->setMinimumHeight(90);
    composer->installEventFilter(this);
    auto *apply = Tag(new QPushButton(QStringLiteral("Apply this message to list items")), 1133);
    cg->addLayout(head);
    cg->addWidget(composer, 1);
    cg->addWidget(apply);
    // Every count change caches the composer text in composerText, which ComposerText returns to
    // other code, and rewrites the character counter.
    connect(composer, &CLimited_Text_Edit::countChanged, this, [this] {
        composerText = composer->Text();
        RefreshComposerCounter();
    });
    // clicked rather than toggled, so OnReset unchecking the box programmatically does not refresh
    // the counter; OnReset writes the zero count itself.
    connect(unicodeSwitch, &QCheckBox::clicked, this, [this] { RefreshComposerCounter(); });
    connect(apply, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnApplyMessage);
    v->addWidget(composerGroup, 1);

    v->addWidget(BuildOptionsGroup());
    return side;
}

QWidget *CZENQ_Bulk_SMSDlg::BuildOptionsGroup()
{
    auto *group = Tag(new QGroupBox(QStringLiteral("Options")), 1067);
    auto *g = new QGridLayout(group);
    g->setVerticalSpacing(4);
    delayedDelivery = Tag(new QCheckBox(QStringLiteral("Delayed Delivery Option")), 1062);
    pauseCount = Tag(new QComboBox, 1068);
    // Both combos are filled here but start blank and disabled; ConnectOptions enables them only
    // while delayed delivery is checked.
    pauseCount->addItems(kPauseCounts);
    pauseDuration = Tag(new QComboBox, 1065);
    pauseDuration->addItems(kPauseDurations);
    auto *pauseRow = new QHBoxLayout;
    pauseRow->setSpacing(6);
    pauseRow->addSpacing(22);
    pauseRow->addWidget(Tag(new QLabel(QStringLiteral("Pause every")), 1069));
    pauseRow->addWidget(pauseCount);
    pauseRow->addWidget(Tag(new QLabel(QStringLiteral("SMS")), 1090));
    pauseRow->addSpacing(6);
    pauseRow->addWidget(Tag(new QLabel(QStringLiteral("for")), 1066));
    pauseRow->addWidget(pauseDuration);
    pauseRow->addStretch();

    retry = Tag(new QCheckBox(QStringLiteral("Retry attempts on Failed SMS")), 1216);
    retryCount = Tag(new QComboBox, 1215);
    // Minimum contents lengths keep the combos wide enough for their longest entries even while
    // they show no selection.
    pauseCount->setMinimumContentsLength(4);
    pauseDuration->setMinimumContentsLength(11);
    retryCount->setMinimumContentsLength(2);
    // The retry combo offers 1 to 10, so index 0 is one retry.
    for (int i = 1; i <= 10; ++i)
        retryCount->addItem(QString::number(i));
    useExclusion = Tag(new QCheckBox(QStringLiteral("Use Exclusion Rules")), 1169);
    auto *exclusionWizard = Tag(new QPushButton(QStringLiteral("Exclusion List Wizard")), 1185);
    saveSentItems = Tag(new QCheckBox(QStringLiteral("Save Sent Items")), 1021);
    saveTemplates = Tag(new QCheckBox(QStringLiteral("Save sent message to Templates")), 1141);
    auto *viewTemplates = Tag(new QPushButton(QStringLiteral("View Templates")), 1142);

    g->addWidget(delayedDelivery, 0, 0, 1, 2);
    g->addLayout(pauseRow, 1, 0, 1, 2);
    auto *retryRow = new QHBoxLayout;
    retryRow->addWidget(retry);
    retryRow->addWidget(retryCount);
    retryRow->addStretch();
    g->addLayout(retryRow, 2, 0, 1, 2);
    g->addWidget(useExclusion, 3, 0);
    g->addWidget(exclusionWizard, 3, 1);
    g->addWidget(saveTemplates, 4, 0);
    g->addWidget(viewTemplates, 4, 1);
    g->addWidget(saveSentItems, 5, 0, 1, 2);
    g->setColumnStretch(0, 1);

    connect(exclusionWizard, &QPushButton::clicked, this, [this] {
        // Opening the exclusion wizard is ignored during a list job.
        if (!busyOperation)
            emit laterCommand(1185);
    });
    connect(viewTemplates, &QPushButton::clicked, this, [this] {
        if (!busyOperation)
            emit laterCommand(1142);
    });
    return group;
}

QWidget *CZENQ_Bulk_SMSDlg::BuildCommandBar()
{
    auto *bar = new QWidget;
    auto *v = new QVBoxLayout(bar);
    v->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    // The caption is replaced with "Send SMS" in Initialise.
    auto *send = Tag(new QPushButton(QStringLiteral("Send")), 1002);
    send->setMinimumHeight(34);
    QFont bold = send->font();
    bold.setBold(true);
    send->setFont(bold);
    auto *reset = Tag(new QPushButton(QStringLiteral("Reset")), 1008);
    auto *sentItems = Tag(new QPushButton(QStringLiteral("Sent Items")), 1022);
    auto *about = Tag(new QPushButton(QStringLiteral("About Us")), 1044);
    auto *manual = Tag(new QPushButton(QStringLiteral("Help Manual")), 1017);
    auto *support = Tag(new QPushButton(QStringLiteral("Support")), 1095);
    // The Exit button is tagged with id 2, unlike the four-digit ids used elsewhere.
    auto *exitButton = Tag(new QPushButton(QStringLiteral("Exit")), 2);
    for (QPushButton *b : {reset, sentItems, about, manual, support, exitButton})
        b->setMinimumHeight(34);
    send->setMinimumWidth(130);
    row->addWidget(send);
    row->addWidget(reset);
    row->addWidget(sentItems);
    row->addStretch();
    row->addWidget(about);
    row->addWidget(manual);
    row->addWidget(support);
    row->addWidget(exitButton);
    v->addLayout(row);

    auto *links = new QHBoxLayout;
    // The status line starts empty; Initialise and showEvent fill it, and ApplyWizardOutcome hides
    // it while a device is selected.
    statusLine = Tag(new CLink_Label(QString()), 1130);
    SetTextColour(statusLine, kStatusRed);
    statusLine->setCursor(Qt::PointingHandCursor);
    auto *help = Tag(new CLink_Label(QStringLiteral("Need help? Click here to contact us.")), 1029);
    SetTextColour(help, kLinkBlue);
    QFont linkFont = help->font();
    linkFont.setUnderline(true);
    help->setFont(linkFont);
    help->setCursor(Qt::PointingHandCursor);
    links->addWidget(statusLine);
    links->addStretch();
    links->addWidget(help);
    v->addLayout(links);

    // Send is forwarded even while a list job runs; the window is disabled during a job, which
    // blocks the click anyway.
    connect(send, &QPushButton::clicked, this, [this] { emit laterCommand(1002); });
    connect(reset, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnReset);
    connect(sentItems, &QPushButton::clicked, this, [this] {
        if (!busyOperation)
            emit laterCommand(1022);
    });
    connect(about, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnAbout);
    connect(manual, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnHelpManual);
    connect(support, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnSupport);
    connect(exitButton, &QPushButton::clicked, this, &CZENQ_Bulk_SMSDlg::OnExit);
    // The status line forwards its command whenever it is clicked, since it is hidden once a
    // device is selected.
    connect(statusLine, &CLink_Label::clicked, this, [this] { emit laterCommand(1130); });
    // The help link and the Support button both show the same support message.
    connect(help, &CLink_Label::clicked, this, &CZENQ_Bulk_SMSDlg::OnSupport);
    return bar;
}

void CZENQ_Bulk_SMSDlg::BuildHiddenControls(QWidget *w)
{
    // Controls of other editions: present, never shown.
    deviceMirror = Tag(new QComboBox(w), 1009);
    // Hidden widgets are parented to the content widget so they are deleted with it and
    // Control(id) still finds them.
    auto *exclusionView = Tag(new QTableView(w), 1118);
    auto *templateView = Tag(new QTableView(w), 1119);
    auto *addDateTime = Tag(new QCheckBox(QStringLiteral("Add Date Time"), w), 1149);
    auto *addDateTime2 = Tag(new QCheckBox(QStringLiteral("Add Date Time"), w), 1275);
    auto *nonOverlapped = Tag(new QCheckBox(QStringLiteral("Sent Non Overlapped"), w), 1274);
    auto *clearAfter = Tag(new QCheckBox(QStringLiteral("Clear all fields after sending SMS"), w), 1115);
    auto *saveCampaign = Tag(new QCheckBox(QStringLiteral("Save Campaign"), w), 1015);
    QList<QWidget *> hidden = {deviceMirror, exclusionView, templateView, addDateTime, addDateTime2,
                               nonOverlapped, clearAfter, saveCampaign};
    const std::pair<int, const char *> buttons[] = {{1276, "DataSet"},
                                                    {1277, "Campaign Wizard"},
                                                    {1019, "Load Phone Book"},
                                                    {1211, "Read SMS"},
                                                    {1122, "Go Back to \nDevice Selection\nScreen"}};
    // Each caption is Latin-1 text from the table, converted when its button is created; newlines
    // in the last caption stay in the button text.
    for (const auto &[id, caption] : buttons)
        hidden << Tag(new QPushButton(QString::fromLatin1(caption), w), id);
    hidden << Tag(new QLabel(QStringLiteral("Share Us On : "), w), 1297);
    const std::pair<int, const char *> icons[] = {{1307, "Share us using Google+"},
                                                  {1308, "Share us using Facebook"},
                                                  {1309, "Like us using Facebook"},
                                                  {1310, "Share us using Twitter"}};
    // The share icons are empty labels that only carry a tooltip.
    for (const auto &[id, tip] : icons) {
        auto *icon = Tag(new QLabel(w), id);
        icon->setToolTip(QString::fromLatin1(tip));
        hidden << icon;
    }
    // Hiding happens once here; nothing in this file shows these widgets again.
    for (QWidget *h : hidden)
        h->hide();
}

// ---------------------------------------------------------------- initialisation

namespace {
QIcon ProductIcon()
{
    QIcon icon;
    // The icon is drawn in code at 16, 32 and 64 pixels so the platform can pick the closest size.
    for (int size : {16, 32, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(16, 58, 122));
        p.setPen(Qt::NoPen);
        // Corner radius scales with the size: at 32 pixels the background corners are 6.4 and the
        // inner box corners 3.2.
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        p.setBrush(Qt::white);
        // At 32 pixels m is 6.4, so the white box spans 19.2 by 14.4 pixels from (6.4, 6.4), and
        // the tail triangle hangs from its bottom edge at y 19.2 down to 25.6.
        const double m = size * 0.2;
        p.drawRoundedRect(QRectF(m, m, size - 2 * m, size * 0.45), size / 10.0, size / 10.0);
        const QPointF tail[] = {{m * 1.6, size * 0.6}, {m * 1.6, size * 0.8}, {m * 2.6, size * 0.6}};
        p.drawPolygon(tail, 3);
        icon.addPixmap(pm);
    }
    return icon;
}
} // namespace

// Runs once from the constructor after every widget exists, because several steps reach widgets
// through Control(id).
void CZENQ_Bulk_SMSDlg::Initialise()
{
    setWindowIcon(ProductIcon());
    setWindowTitle(kProductName);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kBackground);
    setPalette(pal);

    // Restarted here and again in showEvent, so the invitation starts over whenever the window is
    // shown.
    invitation->Restart();
    statusLine->setText(StatusLineText());
    // Limits of the composer and the entry are set where they are built.
    static_cast<QCheckBox *>(Control(1149))->setChecked(true);
    static_cast<QCheckBox *>(Control(1275))->setChecked(true);
    static_cast<QPushButton *>(Control(1002))->setText(QStringLiteral("Send SMS"));
    AppPaths(); // the data folder exists before anything reads it
    // The composer type defaults to "Standard SMS".
    messageType->setCurrentIndex(1);
    selectedDeviceCaption->setText(QStringLiteral("Selected ") + kDeviceWord + QStringLiteral(" :"));
    selectedDeviceText->setText(QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected."));

    ConnectOptions();
    // Installed after the options are connected; from then on Enter and Escape in the number entry
    // are handled by eventFilter.
    numberEntry->installEventFilter(this);
    // With no devices yet the invitation replaces the wizard button.
    ShowWizardInvitation(deviceList->count() == 0);
}

QString CZENQ_Bulk_SMSDlg::StatusLineText() const
{
    // For example, with a device word of "Modem" the line reads "No Modem is selected. Click here
    // to start Modem Connection Wizard."
    return QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected. Click here to start ")
           + kDeviceWord + QStringLiteral(" Connection Wizard.");
}

void CZENQ_Bulk_SMSDlg::ConnectOptions()
{
    // All three option combos start blank and disabled until their check box is turned on.
    for (QComboBox *c : {pauseCount, pauseDuration, retryCount}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
    quotaLink->setEnabled(false);
    connect(delayedDelivery, &QCheckBox::toggled, this, [this](bool on) {
        pauseDuration->setEnabled(on);
        pauseCount->setEnabled(on);
        // Checking delayed delivery loads the default pause values; unchecking blanks them again
        // with index -1.
        pauseDuration->setCurrentIndex(on ? kPauseDurationOnCheck : -1);
        pauseCount->setCurrentIndex(on ? kPauseCountOnCheck : -1);
    });
    connect(retry, &QCheckBox::toggled, this, [this](bool on) {
        // Checking retry selects "1"; unchecking blanks and disables the combo.
        retryCount->setCurrentIndex(on ? 0 : -1);
        retryCount->setEnabled(on);
    });
    connect(quotaSwitch, &QCheckBox::toggled, this, [this](bool on) {
        // Checking enables the quota link and forwards the command; unchecking returns at once and
        // leaves the link as it is.
        if (on)
            quotaLink->setEnabled(true);
        else
            return;
        emit laterCommand(1263);
    });
    // clicked rather than toggled, so the command fires only on a user click and not when OnReset
    // unchecks the box.
    connect(useExclusion, &QCheckBox::clicked, this, [this](bool on) {
        // Loading the exclusion numbers belongs to the exclusion lists.
        if (on && !busyOperation)
            emit laterCommand(1169);
    });
}

void CZENQ_Bulk_SMSDlg::ShowWizardInvitation(bool show)
{
    // Exactly one of the wizard button and the invitation is visible at a time.
    wizardButton->setVisible(!show);
    invitation->setVisible(show);
}

void CZENQ_Bulk_SMSDlg::changeEvent(QEvent *event)
{
    // A disabled window, such as during a list job, hides the invitation; re-enabling shows it
    // again only while no device is listed.
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled())
            ShowWizardInvitation(false);
        else if (deviceList->count() == 0)
            ShowWizardInvitation(true);
    }
    QWidget::changeEvent(event);
}

bool CZENQ_Bulk_SMSDlg::event(QEvent *event)
{
    // A modal dialog over the window blocks it without disabling it: the
    // invitation follows that state as it follows enabling.
    if (event->type() == QEvent::WindowBlocked)
        ShowWizardInvitation(false);
    else if (event->type() == QEvent::WindowUnblocked && isEnabled() && deviceList->count() == 0)
        ShowWizardInvitation(true);
    return QWidget::event(event);
}

void CZENQ_Bulk_SMSDlg::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the invitation is restarted and the status line text
    // rewritten for the freshly shown window.
    QWidget::showEvent(event);
    invitation->Restart();
    statusLine->setText(StatusLineText());
}

void CZENQ_Bulk_SMSDlg::ApplyWizardOutcome(bool accepted, const QStringList &devices,
                                           const QString &selectedText)
{
    // Both combos are emptied before refilling, so a rejected wizard or an empty device list
    // leaves no stale entries.
    deviceList->clear();
    deviceMirror->clear();
    const QString none = QStringLiteral("No ") + kDeviceWord + QStringLiteral(" is selected.");
    if (accepted && !devices.isEmpty()) {
        statusLine->hide();
        selectedDevice = selectedText;
        deviceMirror->addItems(devices);
        deviceList->addItems(devices);
        // One device shows the wizard's selected text; more than one shows a count one below the
        // list size, so three devices read "(2) ... selected."
        if (devices.size() < 2)
            selectedDeviceText->setText(selectedText);
        else
            selectedDeviceText->setText(QStringLiteral("(%1) ").arg(devices.size() - 1) + kDeviceWord
                                        + QStringLiteral(" selected."));
    } else {
        selectedDevice.clear();
        statusLine->show();
        selectedDeviceText->setText(none);
    }
    // The hand cursor on the device labels matches whether their click handlers will do anything.
    const Qt::CursorShape shape = selectedDevice.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor;
    selectedDeviceCaption->setCursor(shape);
    selectedDeviceText->setCursor(shape);
    // The invitation appears only when the window is enabled and the wizard returned no devices.
    ShowWizardInvitation(isEnabled() && deviceList->count() == 0);
}

void CZENQ_Bulk_SMSDlg::FitToScreen(const QRect &workArea)
{
    // The design size is fixed on the first call: 1010 by 690, grown to the content's size hint if
    // that is larger, and reused on later calls.
    if (designSize.isEmpty())
        designSize = QSize(1010, 690).expandedTo(content->minimumSizeHint());
    // The contents keep the design size; a smaller window scrolls them.
    content->setMinimumSize(designSize);
    // An empty work area means the screen size is unknown, so the window takes the full design
    // size after telling the user.
    if (workArea.isEmpty()) {
        CMessage_Box::Inform(this, kScreenFitFailed);
        resize(designSize);
        return;
    }
    // The frame the window manager adds is known once the window was shown.
    const QSize frame = isVisible() ? frameGeometry().size() - geometry().size() : QSize(0, 0);
    const QSize room = workArea.size() - frame;
    // Smaller than the design: the scroll area shows scroll bars instead of a cut window.
    resize(designSize.boundedTo(room));
}

// ---------------------------------------------------------------- state read by others

QString CZENQ_Bulk_SMSDlg::ComposerText() const
{
    // Returns the cached copy updated on count changes, focus loss and each command that reads the
    // composer, not a fresh read of the editor.
    return composerText;
}

bool CZENQ_Bulk_SMSDlg::UnicodeEnabled() const
{
    return unicodeSwitch->isChecked();
}

int CZENQ_Bulk_SMSDlg::MessageTypeIndex() const
{
    return messageType->currentIndex();
}

CNumber_Checks CZENQ_Bulk_SMSDlg::NumberChecks() const
{
    // The first flag is the duplicate check and the second the exclusion check, both read at the
    // moment of the call.
    return {skipDuplicates->isChecked(), useExclusion->isChecked()};
}

void CZENQ_Bulk_SMSDlg::SetExclusionNumbers(const QStringList &numbers)
{
    exclusionNumbers.Replace(numbers);
}

// Builds the whole list outside the model and swaps it in once, so the table resets one time
// instead of per row.
void CZENQ_Bulk_SMSDlg::FillDemoRows(int count)
{
    CRecipient_List rows;
    rows.Reserve(count);
    for (int i = 0; i < count; ++i)
        rows.StageRow({QStringLiteral("+9198%1").arg(i, 8, 10, QLatin1Char('0')), composerText});
    rows.CommitStaged();
    model->ReplaceList(std::move(rows), CRecipient_Table_Model::CChange::Rows);
    NoteRowInserted(appliedMessage, composerText);
    UpdateTotalNumbersLabel();
}

void CZENQ_Bulk_SMSDlg::RefreshComposerCounter()
{
    counter->setText(CharactersText(composer->Count()));
}

void CZENQ_Bulk_SMSDlg::UpdateTotalNumbersLabel()
{
    totalNumbers->setText(TotalNumbersText(model->RowCount()));
    // An empty list also forgets the applied message, so the next insert starts without one.
    if (model->RowCount() == 0)
        appliedMessage.clear();
}

CRow_Mask CZENQ_Bulk_SMSDlg::CurrentSelectionMask() const
{
    // The mask holds one entry per model row; a row counts as selected where its entry is 1.
    return CRecipient_Table_Model::SelectionMask(list->selectionModel(), model->RowCount());
}

void CZENQ_Bulk_SMSDlg::SelectionMarkRow(int row)
{
    // Out-of-range rows are ignored, which also covers an empty table.
    if (row < 0 || row >= model->rowCount())
        return;
    const QModelIndex index = model->index(row, 0);
    // Select combined with Rows adds the whole row to the selection and makes it current without
    // clearing other selected rows.
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// ---------------------------------------------------------------- keyboard

bool CZENQ_Bulk_SMSDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Escape is swallowed in every watched widget so it never reaches the window.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (key->key() == Qt::Key_Escape)
            return true;
        if (watched == numberEntry && enter) {
            // Enter on a blank entry does nothing but is still consumed, so it cannot trigger a
            // default button.
            if (!numberEntry->text().trimmed().isEmpty())
                OnAdd();
            return true;
        }
        if (watched == list && enter) {
            // Enter in the table edits the first selected row, and Delete removes the selection.
            if (list->selectionModel()->hasSelection())
                OnEditRow();
            return true;
        }
        if (watched == list && key->key() == Qt::Key_Delete) {
            OnClearSelected();
            return true;
        }
    }
    // When the table gains focus with rows present, the current row, or row 0 if there is none, is
    // added to the selection so keyboard commands have a target.
    if (watched == list && event->type() == QEvent::FocusIn && model->rowCount() > 0) {
        const QModelIndex mark = list->selectionModel()->currentIndex();
        SelectionMarkRow(mark.isValid() ? mark.row() : 0);
    }
    // Losing focus caches the composer text, so ComposerText is current even without a count
    // change.
    if (watched == composer && event->type() == QEvent::FocusOut)
        composerText = composer->Text();
    return QWidget::eventFilter(watched, event);
}

void CZENQ_Bulk_SMSDlg::keyPressEvent(QKeyEvent *event)
{
    // Escape reaching the window itself is accepted and dropped.
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // the window does not close on Escape
        return;
    }
    QWidget::keyPressEvent(event);
}

void CZENQ_Bulk_SMSDlg::closeEvent(QCloseEvent *event)
{
    // The close is always refused here; OnExit asks for confirmation and emits exitConfirmed,
    // leaving the actual shutdown to whoever listens.
    event->ignore();
    OnExit();
}

// ---------------------------------------------------------------- workers

void CZENQ_Bulk_SMSDlg::RunListJob(QWidget *waitOwner, std::function<void(CRecipient_List &)> job,
                                   bool rowsChange, std::function<void()> after)
{
    // The job works on a fresh copy held by a shared pointer, so both callbacks can reach it
    // however long the worker lives.
    auto next = std::make_shared<CRecipient_List>();
    const CRecipient_List *current = &model->List();
    // Disabling the whole window blocks every command until the finish callback runs; the wait
    // dialog belongs to waitOwner, which may be a dialog over this window.
    setEnabled(false);
    pleaseWait = new CPlease_Wait_Dlg(waitOwner, kMsgPleaseWait);
    pleaseWait->show();
    busyOperation = StartListWorker(
        this,
        [next, current, job = std::move(job)] {
            *next = *current; // the window reads the same rows meanwhile; nobody writes them
            job(*next);
        },
        [this, next, rowsChange, after = std::move(after)] {
            // Structural jobs report a row change and message-only jobs a lighter change, which
            // the model uses to decide how much of the table to refresh.
            model->ReplaceList(std::move(*next), rowsChange
                                                     ? CRecipient_Table_Model::CChange::Rows
                                                     : CRecipient_Table_Model::CChange::MessagesOnly);
            if (pleaseWait) {
                pleaseWait->close();
                pleaseWait->deleteLater();
            }
            // The window is re-enabled and busyOperation cleared before after runs, so after can
            // move focus, since disabled widgets take none, and can start commands guarded by
            // busyOperation.
            setEnabled(true);
            busyOperation = nullptr;
            after();
            emit listWorkerFinished();
        });
}

// ---------------------------------------------------------------- commands

void CZENQ_Bulk_SMSDlg::OnAdd()
{
    // The composer text is cached first so the new row carries the message currently typed.
    composerText = composer->Text();
    QString error;
    // Returns the accepted number, or an empty string with error filled in when the entry fails
    // the checks; counters is passed along with the exclusion numbers.
    const QString number = ValidateRecipientNumber(model->List(), numberEntry->text(), error,
                                                   NumberChecks(), exclusionNumbers, counters);
    if (!number.isEmpty()) {
        // New numbers go to the top of the list at row 0.
        model->InsertRow(0, {number, composerText});
        NoteRowInserted(appliedMessage, composerText);
        UpdateTotalNumbersLabel();
        numberEntry->clear();
    } else {
        CMessage_Box::Inform(this, error);
    }
    numberEntry->setFocus();
}

void CZENQ_Bulk_SMSDlg::OnClearSelected()
{
    if (busyOperation)
        return;
    if (model->RowCount() == 0) {
        CMessage_Box::Inform(this, kMsgListEmpty);
        numberEntry->setFocus();
        return;
    }
    CRow_Mask mask = CurrentSelectionMask();
    // The first selected row must exist and hold a non-blank number; otherwise the user is asked
    // to select a record.
    const auto first = std::find(mask.begin(), mask.end(), 1);
    if (first == mask.end() || model->List().Number(first - mask.begin()).trimmed().isEmpty()) {
        CMessage_Box::Inform(this, kMsgSelectRecord);
        return;
    }
    // The current row is remembered so focus can return near it once the rows are gone.
    const int mark = list->selectionModel()->currentIndex().row();
    RunListJob(
        this, [mask = std::move(mask)](CRecipient_List &rows) { rows.RemoveRows(mask); }, true,
        [this, mark] {
            UpdateTotalNumbersLabel();
            list->setFocus();
            // The mark is clamped to the new end: with the mark at 7 and five rows left, row 4 is
            // selected.
            if (model->rowCount() > 0)
                SelectionMarkRow(std::min(mark, model->rowCount() - 1));
            else {
                model->Clear();
                UpdateTotalNumbersLabel();
            }
            // The window is raised and activated again after the wait dialog closes.
            raise();
            activateWindow();
        });
}

void CZENQ_Bulk_SMSDlg::OnClearAll()
{
    if (busyOperation)
        return;
    if (model->RowCount() == 0) {
        CMessage_Box::Inform(this, kMsgListEmpty);
        numberEntry->setFocus();
        return;
    }
    // Clearing everything needs a confirmed warning; the wait cursor covers the inline clear of a
    // possibly large list.
    if (!CMessage_Box::Confirm(this, kMsgClearAllQuestion, EMsg_Icon::Warning))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    model->Clear();
    UpdateTotalNumbersLabel();
    QApplication::restoreOverrideCursor();
}

bool CZENQ_Bulk_SMSDlg::GuardPendingNumber()
{
    // A number still typed in the entry blocks imports, so it is either added or removed first.
    if (numberEntry->text().trimmed().isEmpty())
        return true;
    CMessage_Box::Inform(this, kMsgPendingNumber);
    numberEntry->setFocus();
    return false;
}

bool CZENQ_Bulk_SMSDlg::AskReplaceOrAppend()
{
    // An empty list needs no question and the import proceeds.
    if (model->RowCount() == 0)
        return true;
    const int answer = CReplace_Or_Append_Dlg::Ask(this);
    if (answer == CReplace_Or_Append_Dlg::Cancel)
        return false;
    // Replace clears the list before the import; any other answer that is not Cancel keeps the
    // rows and appends.
    if (answer == CReplace_Or_Append_Dlg::Replace) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        model->Clear();
        QApplication::restoreOverrideCursor();
    }
    UpdateTotalNumbersLabel();
    numberEntry->clear();
    numberEntry->setFocus();
    return true;
}

void CZENQ_Bulk_SMSDlg::OnPasteManually()
{
    if (!GuardPendingNumber())
        return;
    UpdateTotalNumbersLabel();
    numberEntry->clear();
    numberEntry->setFocus();
    composerText = composer->Text();
    if (!AskReplaceOrAppend())
        return;
    // The row count before the import is kept so the end of this method can tell whether anything
    // was added.
    const qsizetype before = model->RowCount();
    const QString message = composerText;
    const CNumber_Checks checks = NumberChecks();
    CPaste_Numbers_Dlg *shown = nullptr;
    // The dialog calls this with the pasted text and a done callback each time the user submits;
    // the message and checks are fixed when the dialog opens.
    CPaste_Numbers_Dlg dialog(this, [&, message, checks](const QString &text, std::function<void()> done) {
        // Counters are reset per submission and the worker fills a separate result, which is
        // copied back only when the job finishes.
        counters.Reset();
        auto result = std::make_shared<ImportCounters>();
        auto staged = std::make_shared<qsizetype>(0);
        // The worker reads the exclusion numbers through a pointer to the member instead of a
        // copy.
        const CExclusion_Numbers *exclusion = &exclusionNumbers;
        RunListJob(
            shown,
            [text, message, checks, exclusion, result, staged](CRecipient_List &rows) {
                *staged = StagePastedNumbers(rows, text, message, checks, *exclusion, *result);
                // Staged rows are committed on the worker copy so the model sees them all in one
                // swap.
                rows.CommitStaged();
            },
            true,
            [this, result, staged, message, done] {
                counters = *result;
                if (*staged > 0)
                    NoteRowInserted(appliedMessage, message);
                UpdateTotalNumbersLabel();
                done();
            });
    });
    // Set before Run so the wait dialog of a job started from the paste dialog is owned by that
    // dialog.
    shown = &dialog;
    if (CDialog_Runner::Run(dialog) != QDialog::Accepted)
        return;
    // The outcome report is skipped when the list gained rows; it is shown when the list is empty
    // or unchanged, for example 10 rows before and 10 after.
    if (model->RowCount() > 0 && model->RowCount() != before)
        return;
    ReportImportOutcome(this, EImport_Owner::MainWindow, counters);
}

void CZENQ_Bulk_SMSDlg::OnApplyMessage()
{
    composerText = composer->Text();
    if (model->RowCount() == 0) {
        CMessage_Box::Inform(this, kMsgListEmpty);
        numberEntry->setFocus();
        return;
    }
    if (composerText.isEmpty()) {
        CMessage_Box::Inform(this, kMsgEnterText);
        composer->setFocus();
        return;
    }
    const QString message = composerText;
    CApply_Message_Dlg *shown = nullptr;
    CApply_Message_Dlg::CContext context;
    // The dialog calls these on demand, so they see the list and selection at the moment it asks.
    context.hasBlankRows = [this] { return model->List().HasBlankMessage(); };
    context.hasSelectedRow = [this] {
        const CRow_Mask mask = CurrentSelectionMask();
        const auto first = std::find(mask.begin(), mask.end(), 1);
        return first != mask.end() && !model->List().Number(first - mask.begin()).trimmed().isEmpty();
    };
    // shown is captured by reference; it points to the local dialog, which lives until Run returns
    // inside this method.
    context.apply = [this, &shown, message](EApply_Mode mode, std::function<void()> done) {
        // Only the selected-rows mode needs a mask; other modes pass an empty one.
        CRow_Mask mask = mode == EApply_Mode::SelectedRows ? CurrentSelectionMask() : CRow_Mask{};
        RunListJob(
            shown,
            [mode, message, mask = std::move(mask)](CRecipient_List &rows) {
                rows.ApplyMessage(mode, message, mask);
            },
            false, done);
    };
    CApply_Message_Dlg dialog(this, std::move(context));
    shown = &dialog;
    // The applied message is remembered only when the dialog is accepted.
    if (CDialog_Runner::Run(dialog) == QDialog::Accepted)
        appliedMessage = message;
}

void CZENQ_Bulk_SMSDlg::OnUpdateSelected()
{
    if (busyOperation)
        return;
    if (model->RowCount() == 0) {
        CMessage_Box::Inform(this, kMsgListEmpty);
        numberEntry->setFocus();
        return;
    }
    // The mask is taken once at the click and shared, so the numbers listed and the rows updated
    // are the same even if the selection changes meanwhile.
    auto mask = std::make_shared<CRow_Mask>(CurrentSelectionMask());
    if (std::find(mask->begin(), mask->end(), 1) == mask->end()) {
        CMessage_Box::Inform(this, kMsgSelectRecord);
        return;
    }
    CUpdate_Selected_Dlg *shown = nullptr;
    CUpdate_Selected_Dlg::CContext context;
    const CRecipient_List *rows = &model->List();
    context.collectNumbers = [rows, mask] { return rows->Numbers(*mask); };
    context.apply = [this, &shown, mask](const QString &message, std::function<void()> done) {
        RunListJob(
            shown,
            [message, mask](CRecipient_List &rows) {
                rows.ApplyMessage(EApply_Mode::SelectedRows, message, *mask);
            },
            false, done);
    };
    CUpdate_Selected_Dlg dialog(this, std::move(context));
    shown = &dialog;
    // Filling starts before the dialog runs so the number list can load as the dialog opens.
    dialog.StartFilling();
    CDialog_Runner::Run(dialog);
}

void CZENQ_Bulk_SMSDlg::OnEditRow()
{
    if (busyOperation)
        return;
    const CRow_Mask mask = CurrentSelectionMask();
    const auto first = std::find(mask.begin(), mask.end(), 1);
    if (first == mask.end())
        return;
    // Only the first selected row is edited, and a row with an empty number is left alone.
    const qsizetype row = first - mask.begin();
    const CRecipient_Row current = model->List().Row(row);
    if (current.number.isEmpty())
        return;
    const CNumber_Checks checks = NumberChecks();
    // The checker sees the original number and the typed one, so the edited number is tested
    // against the current list with the same checks as a new entry.
    CRow_Editor_Dlg dialog(this, row, current.number, current.message,
                           [this, checks](const QString &original, const QString &typed) {
                               return CheckEditedNumber(model->List(), original, typed, checks,
                                                        exclusionNumbers);
                           });
    if (CDialog_Runner::Run(dialog) != QDialog::Accepted)
        return;
    // Stored exactly as typed: the row editor neither normalises nor trims.
    model->SetRow(row, dialog.Number(), dialog.Message());
    UpdateTotalNumbersLabel();
    list->setFocus();
}

void CZENQ_Bulk_SMSDlg::OnReset()
{
    // Reset is ignored during a list job and needs confirmation.
    if (busyOperation || !CMessage_Box::Confirm(this, kResetQuestion, EMsg_Icon::Information))
        return;
    // The wait dialog lives on the stack and is closed at the end of this method.
    CPlease_Wait_Dlg wait(this, kMsgPleaseWait);
    wait.show();
    appliedMessage.clear();
    numberEntry->clear();
    composer->clear();
    composerText.clear();
    model->Clear();
    counter->setText(CharactersText(0));
    messageType->setCurrentIndex(1);
    // Unchecking delayed delivery and retry also fires their toggled handlers, but only for boxes
    // that were checked; the loop after this resets the combos in every case.
    for (QCheckBox *box : {quotaSwitch, saveSentItems, useExclusion, unicodeSwitch,
                           static_cast<QCheckBox *>(Control(1015)), saveTemplates,
                           static_cast<QCheckBox *>(Control(1115)), skipDuplicates, delayedDelivery,
                           retry})
        box->setChecked(false);
    for (QComboBox *c : {pauseDuration, pauseCount, retryCount}) {
        c->setCurrentIndex(-1);
        c->setEnabled(false);
    }
    // The table, composer, number entry and Add button are enabled again whatever state they were
    // in.
    for (QWidget *w : {static_cast<QWidget *>(list), static_cast<QWidget *>(composer),
                       static_cast<QWidget *>(numberEntry), Control(1054)})
        w->setEnabled(true);
    UpdateTotalNumbersLabel();
    wait.close();
    numberEntry->setFocus();
}

void CZENQ_Bulk_SMSDlg::OnExit()
{
    if (busyOperation)
        return;
    // A minimised window is restored first so the confirmation is not shown over a hidden window.
    if (isMinimized())
        showNormal();
    if (CMessage_Box::Confirm(this, kExitQuestion, EMsg_Icon::Information))
        emit exitConfirmed();
}

void CZENQ_Bulk_SMSDlg::OnAbout()
{
    if (busyOperation)
        return;
    // The version comes from the BULKSMS_VERSION macro given at build time.
    CMessage_Box::Show(this, {QStringLiteral("About Us"),
                              kProductName + QStringLiteral("\nVersion ")
                                  + QStringLiteral(BULKSMS_VERSION)
                                  + QStringLiteral("\n\nBulk SMS through GSM USB modems and phones."
                                                   "\nLicence: see the terms shipped with this copy (README.md)."),
                              EMsg_Icon::Information, EMsg_Buttons::Ok});
}

void CZENQ_Bulk_SMSDlg::OnHelpManual()
{
    if (busyOperation)
        return;
    // The manual is searched beside the program, then one folder up, then in the source folder
    // fixed at build time; the first existing file is opened.
    const QStringList candidates = {ProgramFolder() + QStringLiteral("/README.md"),
                                    ProgramFolder() + QStringLiteral("/../README.md"),
                                    QStringLiteral(BULKSMS_SOURCE_DIR "/README.md")};
    for (const QString &path : candidates) {
        if (QFileInfo(path).isFile()) {
            // The canonical path resolves the "..", giving the desktop handler a plain file path.
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath()));
            return;
        }
    }
    CMessage_Box::Show(this, {kCaptionWarning, QStringLiteral("File does not exist on selected location."),
                              EMsg_Icon::Warning, EMsg_Buttons::Ok});
}

void CZENQ_Bulk_SMSDlg::OnSupport()
{
    CMessage_Box::Show(this, {QStringLiteral("Support"),
                              QStringLiteral("For help, read the Help Manual (README.md) shipped with "
                                             "the program; it describes every window and option.\n\n"
                                             "For anything it does not answer, contact the team that "
                                             "gave you this copy."),
                              EMsg_Icon::Information, EMsg_Buttons::Ok});
}
