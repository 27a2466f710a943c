#include "devices/phone_list_form.h"

#include "devices/device_row.h"
#include "devices/wizard_ids.h"

#include <QCheckBox>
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
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QLineEdit *NumberField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(20);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9+]*")), edit));
    return edit;
}

QTreeWidget *ReportList()
{
    auto *list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

} // namespace

template <class W> W *CPhone_List_Form::Tag(W *widget, int id)
{
    widget->setProperty("controlId", id);
    controls.insert(id, widget);
    return widget;
}

CPhone_List_Form::CPhone_List_Form(QWidget *dialog)
{
    auto *layout = new QVBoxLayout(dialog);
    heading = Tag(new QLabel(QStringLiteral("Locating compatible USB Modem connected to your PC.")), WizardId::kHeading);
    layout->addWidget(heading);
    layout->addWidget(BuildDeviceArea(), 3);
    auto *lower = new QHBoxLayout;
    lower->addWidget(BuildSettingsArea(), 1);
    lower->addWidget(BuildTestArea(), 1);
    layout->addLayout(lower, 2);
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
    for (int c = 0; c < kDeviceColumnCount; ++c) {
        deviceList->setColumnWidth(c, kDeviceColumns[size_t(c)].width);
        deviceList->setColumnHidden(c, kDeviceColumns[size_t(c)].width == 0);
    }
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
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(3, 2);
    return area;
}

QWidget *CPhone_List_Form::BuildSettingsArea()
{
    auto *box = new QGroupBox(QStringLiteral("SMS Mode and SMSC No."));
    auto *grid = new QGridLayout(box);
    pduMode = Tag(new QRadioButton(QStringLiteral("PDU Mode")), WizardId::kPduMode);
    textMode = Tag(new QRadioButton(QStringLiteral("Text Mode")), WizardId::kTextMode);
    grid->addWidget(pduMode, 0, 0);
    grid->addWidget(textMode, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Default :")), 1, 0);
    defaultSmsc = Tag(new QLineEdit, WizardId::kDefaultSmsc);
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
    return box;
}

QWidget *CPhone_List_Form::BuildTestArea()
{
    testGroup = new QGroupBox(QStringLiteral("Test, what settings work for your device"));
    auto *grid = new QGridLayout(testGroup);
    auto *hint = new QLabel(QStringLiteral("Please enter your Phone number to receive test SMS sent by Software."));
    hint->setWordWrap(true);
    grid->addWidget(hint, 0, 0, 1, 3);
    recipient = Tag(NumberField(testGroup), WizardId::kTestRecipient);
    sendTest = Tag(new QPushButton(QStringLiteral("Send Test SMS")), WizardId::kSendTest);
    stopTest = Tag(new QPushButton(QStringLiteral("Stop Test SMS")), WizardId::kStopTest);
    stopTest->hide();
    grid->addWidget(recipient, 1, 0);
    grid->addWidget(sendTest, 1, 1);
    grid->addWidget(stopTest, 1, 2);
    testList = Tag(ReportList(), WizardId::kTestList);
    testList->setHeaderLabels({QStringLiteral("Case"), QStringLiteral("Test Case"), QStringLiteral("Status"),
                               QStringLiteral("Case SMS"), QStringLiteral("Case Name"), QStringLiteral("Selected"),
                               QString()});
    testList->setColumnWidth(0, 80);
    for (int c : {3, 4, 5, 6})
        testList->setColumnHidden(c, true);
    grid->addWidget(testList, 2, 0, 1, 3);
    testStatus = Tag(new QLabel(QStringLiteral("Status")), WizardId::kTestStatus);
    testProgress = Tag(new QProgressBar, WizardId::kTestProgress);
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
