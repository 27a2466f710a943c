#pragma once

#include "core/campaigns/campaign_work.h"

#include <QDialog>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

class CBackground_Job;
class QLabel;
class QProgressBar;
class QPushButton;
class QStandardItemModel;
class QTableView;
class QTableWidget;
class QTimer;

// This PC's part of a shared campaign as the sending progress window shows a run: the
// rows it sent (their place in the campaign's list, number, device, status), this PC's
// totals against the campaign's rows, the rows per device, and the state, which says
// "waiting for the database" while the server cannot be reached. The rows come one
// batch after another, so the list grows as the work goes on. It owns the campaign
// worker (on a background job) and shows its events on a timer; Stop asks, then
// stops the work cooperatively. The controls carry the progress window's ids.
class CCampaign_Progress_Dlg : public QDialog
{
    Q_OBJECT
public:
    // `store` is the connection the work uses; `campaignRows`: the campaign's rows, the
    // bar's length.
    CCampaign_Progress_Dlg(QWidget *parent, std::shared_ptr<CCampaign_Store> store, CCampaign_Work_Setup setup,
                           qint64 campaignRows);
    ~CCampaign_Progress_Dlg() override; // aborts the work and waits for it

    QWidget *Control(int id) const;
    QStandardItemModel *Rows() const { return rows; }
    bool IsFinishedShown() const { return finishedShown; }
    // How the work ended; meaningful once IsFinishedShown().
    const CCampaign_Work_Result &Result() const { return workResult; }

    // "Stop" while working (asks first), "Close" once finished.
    void StopOrClose();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override; // Escape is ignored

private:
    struct CDevice_Tally
    {
        int sent = 0;
        int failed = 0;
        int unconfirmed = 0;
        bool lost = false;
    };

    void Build(qint64 campaignRows);
    void OnTick();
    void ShowEvent(const CCampaign_Work_Event &event);
    void ShowRow(const CCampaign_Work_Event &event);
    void ShowCounts();
    void ShowFinished();
    void BeginStop();
    QString DeviceText(int port) const;

    std::shared_ptr<CCampaign_Store> store;
    std::vector<CRun_Device> devices;
    QString campaignName;
    std::unique_ptr<CCampaign_Work> worker;
    CBackground_Job *job = nullptr;
    bool done = false;                // the job has ended
    CCampaign_Work_Result workResult; // written by the job's work, read once `done`

    std::mutex eventsLock;
    std::vector<CCampaign_Work_Event> events; // from the worker's threads, shown on the timer

    std::map<qint64, int> rowOfIndex;         // campaign row -> list row
    std::map<qint64, CRow_Result> lastResult; // campaign row -> its last attempt
    std::map<qint64, int> portOfIndex;
    std::map<int, CDevice_Tally> tallies;     // port -> rows by their last attempt

    QStandardItemModel *rows = nullptr;
    QTableView *list = nullptr;
    QLabel *noticeLabel = nullptr;
    QLabel *stateLabel = nullptr;
    QLabel *totalsLabel = nullptr;
    QProgressBar *rowsBar = nullptr;
    QProgressBar *activityBar = nullptr;
    QTableWidget *deviceCounts = nullptr;
    QPushButton *stopButton = nullptr;
    QTimer *timer = nullptr;
    bool waiting = false;
    bool stopping = false;
    bool finishedShown = false;
    bool closeRequested = false;
    bool closing = false;
};
