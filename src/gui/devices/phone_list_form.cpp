/*
 * Builds and lays out every widget of the device window without connecting any signals. The
 * constructor stacks a heading, the device area, and a row holding the settings area and the test
 * area side by side, all inside a body widget, with the two closing buttons below it. Each control
 * the dialog needs later goes through Tag, which files it under a numeric id so Control(id) can
 * return it. The device list gets a delegate that allows editing only in the SMS Mode cell,
 * through a drop-down limited to the modes named in that row's supported-modes cell.
 */
#include "gui/devices/phone_list_form.h"

#include "core/devices/device_row.h"
#include "gui/devices/wizard_ids.h"

#include "gui/widgets/link_label.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Phone-number entry limited to 20 characters. The pattern's '*' also accepts an empty field, so
// the code that reads the field must handle a missing number itself.
QLineEdit *NumberField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(20);
    // The validator is parented to the edit and is destroyed with it. It rejects any keystroke
    // other than a digit or '+'.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+]*")), edit));
    return edit;
}

// Common set-up for the three report lists: flat rows with no expand markers, focus and selection
// covering the whole row, and at most one selected row.
QTreeWidget *ReportList()
{
    auto *list = new QTreeWidget;
    // A few rows are enough on a small screen; the lists grow with the window.
    list->setMinimumHeight(72);
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

// The "SMS Mode" cell is edited in place with a drop-down of the modes its row's
// device supports ("SUP SMS Mode", column 7); no other cell is editable.
class CMode_Cell_Delegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Returning nullptr for every other column means Qt opens no editor there, so the list's edit
    // triggers only ever reach the mode cell. PDU Mode is offered before Text Mode, each only if
    // its text appears in the supported cell. For example, "PDU Mode, Text Mode" offers both, and
    // an empty cell gives an empty box.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        if (index.column() != kModeColumn)
            return nullptr;
        auto *choice = new QComboBox(parent);
        const QString supported = index.siblingAtColumn(kSupportedModesColumn).data().toString();
        for (const QString &mode : {QStringLiteral("PDU Mode"), QStringLiteral("Text Mode")})
            if (supported.contains(mode))
                choice->addItem(mode);
        // A choice made in the drop-down is the edit; Enter and a click elsewhere commit too.
        connect(choice, &QComboBox::activated, this, [this, choice] {
            // createEditor is const, but emitting the delegate's signals needs a non-const object.
            // commitData is emitted before closeEditor so that setModelData sees the choice before
            // the editor goes away.
            auto *self = const_cast<CMode_Cell_Delegate *>(this);
            emit self->commitData(choice);
            emit self->closeEditor(choice);
        });
        return choice;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *choice = static_cast<QComboBox *>(editor);
        // findText returns -1 when the cell's text is not among the offered modes, for example an
        // empty cell; max turns that into the first entry.
        choice->setCurrentIndex(std::max(0, choice->findText(index.data().toString())));
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const QString mode = static_cast<QComboBox *>(editor)->currentText();
        // An empty box or an unchanged choice writes nothing, so the model reports a change only
        // when the mode really changes.
        if (!mode.isEmpty() && mode != index.data().toString())
            model->setData(index, mode);
    }

private:
    // These indexes must match the positions of the SMS Mode and supported-modes headers in
    // kDeviceColumns.
    static constexpr int kModeColumn = 5;
    static constexpr int kSupportedModesColumn = 7;
};

} // namespace

// Records the id twice: as a "controlId" property on the widget and in the hash that Control
// reads. A repeated id replaces the earlier widget in the hash. The widget is returned so that
// creating and tagging fit in one expression.
template <class W> W *CPhone_List_Form::Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    controls.insert(id, widget);
    return widget;
}

// The layout is installed on dialog, so every widget added below ends up owned by the dialog; the
// form keeps only raw pointers to them.
CPhone_List_Form::CPhone_List_Form(QWidget *dialog)
{
    auto *layout = new QVBoxLayout(dialog);
    body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    heading = Tag(new QLabel(QStringLiteral("Locating compatible USB Modem connected to your PC.")), WizardId::kHeading);
    bodyLayout->addWidget(heading);
    // With stretch factors 3 and 2, the device area takes three fifths of any extra height and the
    // lower row two fifths, where the settings and test areas share the width equally.
    bodyLayout->addWidget(BuildDeviceArea(), 3);
    auto *lower = new QHBoxLayout;
    lower->addWidget(BuildSettingsArea(), 1);
    lower->addWidget(BuildTestArea(), 1);
    bodyLayout->addLayout(lower, 2);
    // Only the body stretches, so the bottom button row keeps its height when the window grows.
    layout->addWidget(body, 1);
    auto *bottom = new QHBoxLayout;
    noDevice = Tag(new QPushButton(QStringLiteral("Continue without\nDevice Selection...")), WizardId::kNoDevice);
    confirm = Tag(new QPushButton(QStringLiteral("Use Selected Device \nto Send SMS")), WizardId::kConfirm);
    bottom->addStretch(1);
    bottom->addWidget(noDevice);
    bottom->addWidget(confirm);
    layout->addLayout(bottom);
}

QWidget *CPhone_List_Form::BuildDeviceArea()
{
    auto *area = new QWidget;
    auto *grid = new QGridLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);
    deviceList = Tag(ReportList(), WizardId::kDeviceList);
    QStringList headers;
    for (const CColumn_Spec &column : kDeviceColumns)
        headers << QLatin1String(column.header);
    deviceList->setHeaderLabels(headers);
    // A column whose spec width is 0 is hidden rather than drawn at zero width, so it can hold
    // data the user does not see.
    for (int c = 0; c < kDeviceColumnCount; ++c) {
        deviceList->setColumnWidth(c, kDeviceColumns[size_t(c)].width);
        deviceList->setColumnHidden(c, kDeviceColumns[size_t(c)].width == 0);
    }
    deviceList->setItemDelegate(new CMode_Cell_Delegate(deviceList));
    // Editing starts on a double click, a click on an already selected row, or the platform's edit
    // key. The delegate then confines it to the mode column.
    deviceList->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked
                                | QAbstractItemView::EditKeyPressed);
    statusLine = Tag(new QLabel, WizardId::kStatusLine);
    progress = Tag(new QProgressBar, WizardId::kProgress);
    blockedPorts = Tag(new QLabel, WizardId::kBlockedPorts);
    blockedPorts->setWordWrap(true);
    blockedPorts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    blockedPorts->hide();
    searchAgain = Tag(new QPushButton(QStringLiteral("Search \nDevice Again")), WizardId::kSearchAgain);
    stop = Tag(new QPushButton(QStringLiteral("Stop")), WizardId::kStop);
    retry = Tag(new QPushButton(QStringLiteral("Retry")), WizardId::kRetry);
    details = Tag(ReportList(), WizardId::kDetailsList);
    details->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Value")});
    details->setColumnWidth(0, 150);
    // The device list spans columns 0 to 2 of the first grid row. The details list sits in column
    // 3 across two rows, beside both the list and the status line. The blocked-ports note spans
    // all four columns below them.
    grid->addWidget(deviceList, 0, 0, 1, 3);
    grid->addWidget(details, 0, 3, 2, 1);
    grid->addWidget(statusLine, 1, 0);
    grid->addWidget(progress, 1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(stop);
    buttons->addWidget(retry);
    buttons->addWidget(searchAgain);
    grid->addLayout(buttons, 1, 2);
    grid->addWidget(blockedPorts, 2, 0, 1, 4);
    // Extra width is split 3 to 2 between the device list's first column and the details list.
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(3, 2);
    return area;
}

QWidget *CPhone_List_Form::BuildSettingsArea()
{
    auto *box = new QGroupBox(QStringLiteral("SMS Mode and SMSC No."));
    auto *grid = new QGridLayout(box);
    // Both radio buttons have the group box as their parent, which makes them exclusive: checking
    // one unchecks the other.
    pduMode = Tag(new QRadioButton(QStringLiteral("PDU Mode")), WizardId::kPduMode);
    textMode = Tag(new QRadioButton(QStringLiteral("Text Mode")), WizardId::kTextMode);
    grid->addWidget(pduMode, 0, 0);
    grid->addWidget(textMode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default :")), 1, 0);
    defaultSmsc = Tag(new QLineEdit, WizardId::kDefaultSmsc);
    // The default number is only shown here; a different number goes in the custom field.
    defaultSmsc->setReadOnly(true);
    grid->addWidget(defaultSmsc, 1, 1, 1, 2);
    useCustom = Tag(new QCheckBox(QStringLiteral("Custom :")), WizardId::kUseCustom);
    customSmsc = Tag(NumberField(box), WizardId::kCustomSmsc);
    grid->addWidget(useCustom, 2, 0);
    grid->addWidget(customSmsc, 2, 1, 1, 2);
    save = Tag(new QPushButton(QStringLiteral("Save")), WizardId::kSave);
    helpSmsc = Tag(new QPushButton(QStringLiteral("?")), WizardId::kHelpSmsc);
    enterPin = Tag(new QPushButton(QStringLiteral("Enter SIM PIN...")), WizardId::kEnterPin);
    enterPin->hide();
    grid->addWidget(save, 3, 1);
    grid->addWidget(helpSmsc, 3, 2);
    grid->addWidget(enterPin, 3, 0);
    smscInfo = Tag(new CLink_Label(QStringLiteral("Click here for More info. on SMSC No.")), WizardId::kSmscInfoLink);
    smscInfo->SetPointing(true);
    grid->addWidget(smscInfo, 4, 0, 1, 3);
    return box;
}

QWidget *CPhone_List_Form::BuildTestArea()
{
    // Kept as a member so its title can later name the device and port being tested.
    testGroup = new QGroupBox(QStringLiteral("Test, what settings work for your device"));
    auto *grid = new QGridLayout(testGroup);
    auto *hint = new QLabel(QStringLiteral("Please enter your Phone number to receive test SMS sent by Software."));
    hint->setWordWrap(true);
    // Its height does not follow its width: a window shorter than the layout's
    // preferred height then shrinks the lists instead of scrolling.
    QSizePolicy policy = hint->sizePolicy();
    policy.setHeightForWidth(false);
    hint->setSizePolicy(policy);
    grid->addWidget(hint, 0, 0, 1, 3);
    recipient = Tag(NumberField(testGroup), WizardId::kTestRecipient);
    sendTest = Tag(new QPushButton(QStringLiteral("Send Test SMS")), WizardId::kSendTest);
    stopTest = Tag(new QPushButton(QStringLiteral("Stop Test SMS")), WizardId::kStopTest);
    stopTest->hide();
    grid->addWidget(recipient, 1, 0);
    grid->addWidget(sendTest, 1, 1);
    grid->addWidget(stopTest, 1, 2);
    testList = Tag(ReportList(), WizardId::kTestList);
    // FillCases and SetCaseStatus write into these seven columns by index. Columns 3 to 6 (case
    // SMS, case name, Selected and a status icon number) are hidden and only carry data.
    testList->setHeaderLabels({QStringLiteral("Case"), QStringLiteral("Test Case"), QStringLiteral("Status"),
                               QStringLiteral("Case SMS"), QStringLiteral("Case Name"), QStringLiteral("Selected"),
                               QString()});
    testList->setColumnWidth(0, 80);
    for (int c : {3, 4, 5, 6})
        testList->setColumnHidden(c, true);
    grid->addWidget(testList, 2, 0, 1, 3);
    testStatus = Tag(new QLabel(QStringLiteral("Status")), WizardId::kTestStatus);
    testProgress = Tag(new QProgressBar, WizardId::kTestProgress);
    // The fixed range of 0 to 100 matches the timer tick in the test area, which wraps the bar
    // past 100 back to 0.
    testProgress->setRange(0, 100);
    testStatus->hide();
    testProgress->hide();
    grid->addWidget(testStatus, 3, 0);
    grid->addWidget(testProgress, 3, 1, 1, 2);
    saveReport = Tag(new QPushButton(QStringLiteral("Save Test SMS report")), WizardId::kSaveReport);
    apply = Tag(new QPushButton(QStringLiteral("Apply")), WizardId::kApply);
    grid->addWidget(apply, 4, 1);
    grid->addWidget(saveReport, 4, 2);
    return testGroup;
}
