#pragma once

#include "gui/app/form_face.h"

#include <QHash>
#include <QString>

class CLimited_Text_Edit;
class CLink_Label;
class CRecipient_List_View;
class CRecipient_Table_Model;
class CWizard_Invitation;
class QAbstractItemModel;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The SMS one message of the composer's text costs, beside its counter: "2 SMS".
QString SmsCountText(int parts);

// The main window's widgets, built and laid out with their captions, limits,
// colours, tooltips and tab order, every one tagged with its id (control_ids.h).
// Building makes no connections: the window wires the commands to them. The
// commands see the form through CForm_Face only.
struct CMain_Form final : CForm_Face
{
    // Builds the whole form in a new widget `content` (not yet owned by anyone)
    // with `model` shown in the recipient list.
    explicit CMain_Form(CRecipient_Table_Model *model);

    QWidget *Control(int id) const { return controls.value(id); }
    QPushButton *Button(int id) const;
    QCheckBox *Check(int id) const;

    QHash<int, QWidget *> controls;
    QWidget *content = nullptr;
    CRecipient_List_View *list = nullptr;
    QLineEdit *numberEntry = nullptr;
    CLimited_Text_Edit *composer = nullptr;
    QLabel *counter = nullptr;
    QLabel *smsCount = nullptr; // parts per message, as the planner sends them
    QLabel *totalNumbers = nullptr;
    QComboBox *messageType = nullptr;
    QComboBox *deviceList = nullptr;
    QComboBox *deviceMirror = nullptr;
    QComboBox *pauseCount = nullptr;
    QComboBox *pauseLength = nullptr;
    QComboBox *retryCount = nullptr;
    QCheckBox *unicodeSwitch = nullptr;
    QCheckBox *skipDuplicates = nullptr;
    QCheckBox *quotaSwitch = nullptr;
    QCheckBox *delayedDelivery = nullptr;
    QCheckBox *retry = nullptr;
    QCheckBox *useExclusion = nullptr;
    QCheckBox *saveSentItems = nullptr;
    QCheckBox *saveTemplates = nullptr;
    QCheckBox *requestReports = nullptr;
    QPushButton *wizardButton = nullptr;
    CWizard_Invitation *invitation = nullptr;
    CLink_Label *statusLine = nullptr;
    CLink_Label *selectedDeviceCaption = nullptr;
    CLink_Label *selectedDeviceText = nullptr;
    // The device the selected-device label stands for (the wizard's last chosen
    // device): empty when none, whatever the label shows.
    QString selectedDevice;
    CLink_Label *quotaLink = nullptr;
    CLink_Label *helpLink = nullptr;

    CForm_Input Input() const override;
    void ClearNumberEntry() override;
    void Focus(EForm_Field field) override;
    void ShowTotalNumbers(qsizetype rows) override;
    CRow_Mask SelectedRows(qsizetype rowCount) const override;
    int CurrentRow() const override;
    void MarkRow(int row) override;
    std::pair<int, int> ComposerSelection() const override;
    void SetComposerText(const QString &text) override;
    void EnableQuotaLink() override;
    void SwitchQuotaOn() override;
    void SetRunDevicePorts(const std::vector<int> &ports) override;

private:
    template <class W> W *Tag(W *widget, int id);
    QWidget *BuildRecipientSide(CRecipient_Table_Model *model);
    QWidget *BuildEntryAndImport();
    QWidget *BuildComposerSide();
    QWidget *BuildDeviceGroup();
    QWidget *BuildComposerGroup();
    QWidget *BuildOptionsGroup();
    QWidget *BuildCommandBar();
    void BuildHiddenControls();
    void SetTabOrder();
};
