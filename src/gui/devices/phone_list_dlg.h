#pragma once

#include "core/app/pacing.h"
#include "core/devices/connection_tests.h"
#include "core/devices/device_confirmation.h"
#include "gui/devices/device_activity.h"
#include "core/devices/device_wizard.h"
#include "gui/devices/phone_list_form.h"
#include "core/devices/sim_pin.h"

#include <QDialog>

#include <memory>

class CDevice_Tables;
class CPlease_Wait_Dlg;

class QTimer;
class QTreeWidgetItem;

// The device window of the connection wizard (107): scans, lists the devices,
// holds each one's SMS mode and service centre, runs the connection tests and
// confirms the chosen devices into the device tables. One device activity at a
// time; workers never touch a widget.
class CPhone_List_Dlg : public QDialog
{
    Q_OBJECT
public:
    CPhone_List_Dlg(QWidget *parent, CDevice_Tables &tables, const CPacing &pacing);
    ~CPhone_List_Dlg() override;

    QWidget *Control(int id) const { return form_.Control(id); }
    CDevice_Wizard &Wizard() { return wizard_; }
    const std::vector<CTest_Case> &Cases() const { return cases_; }
    CDevice_Activity::EKind Activity() const { return activity_->Kind(); }
    int LoadedRow() const { return loadedRow_; }

    void StartScan();
    // Shows rows as a finished scan would (screenshots), and loads the first.
    void ShowRows(const std::vector<CDevice_Row> &rows);
    void reject() override; // the frame's close: as "Continue without Device Selection..."

signals:
    void activityEnded();

private:
    void Connect();
    void ConnectTestSmsArea();
    void SetScanning(bool scanning);
    void OnScanDone(const CScan_Result &result);
    void FillRows();
    void OnStopScan();
    bool AskStopScan();
    void OnRowClicked();
    void OnRowChanged(QTreeWidgetItem *item, int column);
    void ClearDetails(int row);
    void LoadDetails(int row, bool viaActivity);
    void ShowDetails(int row);
    void SetSettingsEnabled(bool enabled);
    void OnModeChosen(EDevice_Mode mode);
    void ChooseMode(int row, EDevice_Mode mode);
    void ShowModeButtons(EDevice_Mode mode);
    void OnSave();
    void OnCustomToggled(bool checked);
    void OnConfirm();
    void OnConfirmDone(EConfirm_Outcome outcome);
    void OnNoDevice();
    void OnEnterPin();
    void OnPinDone(int row, const CPin_Unlock &unlock);

    // The test SMS area (phone_list_test_sms.cpp)
    void RebuildCases();
    void FillCases();
    void SetCaseStatus(int index, const QString &status);
    void OnSendTest();
    void SetTesting(bool testing);
    void OnTestDone(const CResult &reached);
    void OnStopTest();
    void OnSaveTestReport();
    void OnApplyTestCase();
    bool RefuseWhileTesting(bool explain);

    int SelectedRow() const;
    void RefreshRow(int row);

    CPhone_List_Form form_;
    CDevice_Tables &tables_;
    CPacing pacing_;
    CDevice_Wizard wizard_;
    CDevice_Activity *activity_;
    std::vector<CTest_Case> cases_;
    int loadedRow_ = -1;
    QTimer *testTimer_;
    CPlease_Wait_Dlg *stopWait_ = nullptr;
};
