#pragma once

#include "core/app/pacing.h"
#include "core/campaigns/campaign_store.h"
#include "core/sending/device_check.h"
#include "core/sending/send_options.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class CDevice_Check_Runner;
class CPlease_Wait_Dlg;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTimer;

// Controls of the Campaigns window, as "controlId" properties.
namespace campaigns_ctl {
inline constexpr int kDatabase = 1100; // where the campaigns are, or why there are none
inline constexpr int kUrl = 1000;      // a database URL for this session (none set)
inline constexpr int kConnect = 1054;
inline constexpr int kList = 1003;
inline constexpr int kState = 1130;    // the last call's trouble: "waiting for the database", refusals
inline constexpr int kRefresh = 1324;
inline constexpr int kJoin = 1325;
inline constexpr int kStop = 1326;
inline constexpr int kResume = 1327;
inline constexpr int kClose = 2;
} // namespace campaigns_ctl

// The columns of the campaign list, in their order.
enum ECampaign_Column { kCampaignName, kCampaignState, kCampaignRows, kCampaignWaiting, kCampaignUnderWay,
                        kCampaignSent, kCampaignFailed, kCampaignUnconfirmed, kCampaignExcluded, kCampaignDone,
                        kCampaignRate, kCampaignLeft, kCampaignColumnCount };

QStringList CampaignColumnHeaders();
// The cells of one campaign as the list shows them.
QStringList CampaignCells(const CCampaign_Status &status);

// "Campaigns": the campaigns shared on the PostgreSQL server named by BULKSMS_DATABASE
// (or by a URL typed for this session, never kept), with their rows by state, rate and
// time left, refreshed every few seconds and on Refresh. Join sends the selected one
// through this PC's devices in a progress window; Stop and Resume change it for every
// PC. Every call to the server runs in the background, so the window never freezes
// while the server is slow or away.
class CCampaigns_Dlg : public QDialog
{
    Q_OBJECT
public:
    struct CContext
    {
        QString url; // empty: the user types one
        // The devices confirmed in this session (the Send command's).
        std::function<std::vector<CRun_Device>()> devices;
        std::function<CPacing()> pacing;
    };

    CCampaigns_Dlg(QWidget *parent, CContext context);
    ~CCampaigns_Dlg() override;

    QWidget *Control(int id) const;
    QTableView *List() const { return view; }
    const std::vector<CCampaign_Status> &Campaigns() const { return campaigns; }
    // A call to the server is under way.
    bool Busy() const { return calls > 0; }
    bool Connected() const { return store != nullptr; }
    // From Join until its progress window closed (or the join was given up).
    bool Joining() const { return joining; }

    void Connect(const QString &url);
    void Refresh();
    // The selected campaign through this PC's devices, once they are checked.
    void Join();
    void SetSelectedState(ECampaign_State state);

private:
    void Build();
    void Show(std::vector<CCampaign_Status> loaded);
    void ShowTrouble(const CResult &result);
    const CCampaign_Status *Selected() const;
    void UpdateButtons();
    void CallEnded();
    void OnDevicesChecked(const std::vector<CDevice_Check_Failure> &failures);

    CContext context;
    std::shared_ptr<CCampaign_Store> store;
    std::vector<CCampaign_Status> campaigns;
    int calls = 0;
    bool refreshAgain = false;
    bool joining = false;
    CCampaign_Status joiningCampaign;
    CSend_Options joiningOptions;
    CDevice_Check_Runner *checker;
    QPointer<CPlease_Wait_Dlg> pleaseWait;
    QLabel *database = nullptr;
    QLineEdit *urlEdit = nullptr;
    QPushButton *connectButton = nullptr;
    QStandardItemModel *model = nullptr;
    QTableView *view = nullptr;
    QLabel *state = nullptr;
    QTimer *autoRefresh = nullptr;
};

// The main window's "Campaigns": the window over BULKSMS_DATABASE, joining with the
// devices and pacing of the Send command.
class CSend_Command;
void OpenCampaignsWindow(QWidget *parent, const CSend_Command &send);
