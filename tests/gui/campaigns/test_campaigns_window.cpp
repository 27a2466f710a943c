// The Campaigns window on a PostgreSQL server of its own and simulated modems: it lists
// what the server holds, Stop and Resume change the state it shows, and joining sends
// every row once - also when the server goes away in the middle and comes back.

#include "gui_test_support.h"
#include "pg_server.h"

#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "gui/campaigns/campaign_progress_dlg.h"
#include "core/campaigns/campaign_work.h"
#include "gui/campaigns/campaigns_dlg.h"
#include "modem_simulator.h"
#include "core/sending/device_check.h"
#include "core/sending/run_definition.h"
#include "gui/sending/send_command.h"
#include "gui/sending/sending_progress_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <map>

class TestCampaignsWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CPg_Server server;
    CModem_Simulator sim;
    CScripted_Answers answers;
    std::unique_ptr<CCampaign_Store> store; // the test's own connection, as another PC's
    std::vector<CRun_Device> devices;

    QStringList Numbers(const QString &prefix, int count)
    {
        QStringList numbers;
        for (int i = 0; i < count; ++i)
            numbers << QStringLiteral("+44770%1%2").arg(prefix).arg(i, 4, 10, QLatin1Char('0'));
        return numbers;
    }

    qint64 CreateCampaign(const QString &name, const QStringList &numbers)
    {
        std::vector<CCampaign_Row_Input> rows;
        for (const QString &number : numbers)
            rows.push_back({number, QString()});
        const CRun_Definition definition = MakeRunDefinition(QStringLiteral("test"), QStringLiteral("Hi"), CSend_Options{});
        const auto created = store->CreateCampaign(name, QStringLiteral("Hi"), definition.options, rows);
        if (!created.ok())
            qFatal("campaign: %s", qPrintable(created.result.text));
        return created.value;
    }

    static int RowOf(const CCampaigns_Dlg &dlg, const QString &name)
    {
        for (int r = 0; r < int(dlg.Campaigns().size()); ++r) {
            if (dlg.Campaigns()[size_t(r)].info.name == name)
                return r;
        }
        return -1;
    }

    static QString Cell(const CCampaigns_Dlg &dlg, const QString &name, int column)
    {
        const int row = RowOf(dlg, name);
        return row < 0 ? QString() : dlg.List()->model()->index(row, column).data().toString();
    }

    static void Press(const CCampaigns_Dlg &dlg, int id) { qobject_cast<QPushButton *>(dlg.Control(id))->click(); }

    // Join checks the devices in the background, then runs the progress window.
    static void JoinSelected(const CCampaigns_Dlg &dlg)
    {
        Press(dlg, campaigns_ctl::kJoin);
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.Joining(), 180000);
    }

    // Runs the Campaigns window from the main window's button: `list` drives it, and
    // `progress` drives each progress window a Join opens.
    void OpenFromMainWindow(CZENQ_Bulk_SMSDlg &window, std::function<void(CCampaigns_Dlg &)> list,
                            std::function<void(CCampaign_Progress_Dlg &)> progress = {})
    {
        bool opened = false;
        CDialog_Runner::SetRunner([&](QDialog &dialog) {
            if (auto *campaigns = dynamic_cast<CCampaigns_Dlg *>(&dialog)) {
                opened = true;
                list(*campaigns);
                // No call to the server is left behind the window.
                if (!QTest::qWaitFor([campaigns] { return !campaigns->Busy() && !campaigns->Joining(); }, 30000))
                    qWarning("a call to the server did not end");
                return int(QDialog::Accepted);
            }
            if (auto *run = dynamic_cast<CCampaign_Progress_Dlg *>(&dialog)) {
                if (progress)
                    progress(*run);
                if (!QTest::qWaitFor([run] { return run->IsFinishedShown(); }, 120000))
                    qWarning("the campaign's work did not end");
                run->StopOrClose();
                return run->QDialog::result();
            }
            return int(QDialog::Rejected);
        });
        qobject_cast<QPushButton *>(window.Control(ctl::kCampaigns))->click();
        CDialog_Runner::SetRunner({});
        QVERIFY(opened);
    }

    // Every number of the campaign reached the simulated network exactly once, and the
    // server has every row sent by this PC.
    void VerifySentOnce(qint64 campaign, const QStringList &numbers)
    {
        std::map<QString, int> received;
        for (const CDelivery_Record &delivery : sim.Deliveries())
            ++received[delivery.destination];
        for (const QString &number : numbers)
            QVERIFY2(received[number] == 1, qPrintable(QStringLiteral("%1 received %2 times").arg(number).arg(received[number])));
        const auto rows = store->Rows(campaign);
        QVERIFY2(rows.ok(), qPrintable(rows.result.text));
        QCOMPARE(int(rows.value.size()), int(numbers.size()));
        for (const CCampaign_Row_Record &row : rows.value) {
            QVERIFY2(row.state == ECampaign_Row_State::Sent, qPrintable(row.number + u' ' + CampaignRowStateKey(row.state)));
            QCOMPARE(row.owner, CampaignWorkerName());
        }
    }

    void Window(CZENQ_Bulk_SMSDlg &window, const std::vector<CRun_Device> &confirmed, int afterSubmitPauseMs = 0)
    {
        window.SendCommand().devicesOverride = [confirmed] { return confirmed; };
        CPacing pacing = CPacing::Zero();
        pacing.afterSubmitPauseMs = afterSubmitPauseMs;
        window.SendCommand().pacing = pacing;
    }

private slots:
    void initTestCase()
    {
        if (!CPg_Server::Available())
            QSKIP("no PostgreSQL 15 server programs");
        QString error;
        QVERIFY2(server.Start(&error), qPrintable(error));
        auto opened = CCampaign_Store::Open(server.Url());
        QVERIFY2(opened.ok(), qPrintable(opened.result.text));
        store = std::move(opened.value);
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = {CModem_Profile{}, CModem_Profile{}};
        QVERIFY(sim.Start(options));
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        for (int d = 0; d < 2; ++d) {
            CRun_Device device;
            device.portNumber = 401 + d;
            device.portName = QStringLiteral("COM%1").arg(401 + d);
            device.displayText = device.portName + QStringLiteral(" - SIM");
            devices.push_back(device);
        }
    }

    void init()
    {
        answers = {};
        answers.Install();
        sim.ClearDeliveries();
        ::setenv("BULKSMS_DATABASE", server.Url().toLocal8Bit().constData(), 1);
    }

    void cleanupTestCase()
    {
        ::unsetenv("BULKSMS_DATABASE");
        store.reset();
    }

    // The list shows what the server holds; Stop and Resume change the state for every
    // PC (the server's) and the list follows; Join checks the devices as Send does and
    // sends the rows through this PC's two modems in the progress window, and the list
    // then shows the campaign done.
    void listsStopsResumesAndJoins()
    {
        const QStringList spring = Numbers(QStringLiteral("1"), 24);
        const qint64 springId = CreateCampaign(QStringLiteral("spring"), spring);
        CreateCampaign(QStringLiteral("summer"), Numbers(QStringLiteral("2"), 5));
        // A third confirmed device that is not there: the check finds it, and the user
        // lets the other two go on.
        std::vector<CRun_Device> confirmed = devices;
        CRun_Device absent;
        absent.portNumber = 499;
        absent.portName = QStringLiteral("COM499");
        absent.displayText = QStringLiteral("COM499 - gone");
        confirmed.push_back(absent);
        CZENQ_Bulk_SMSDlg window;
        Window(window, confirmed);
        QStringList progressRows;
        QString finishedState;
        OpenFromMainWindow(
            window,
            [&](CCampaigns_Dlg &dlg) {
                QTRY_VERIFY_WITH_TIMEOUT(RowOf(dlg, QStringLiteral("summer")) >= 0, 30000);
                QCOMPARE(dlg.windowTitle(), QStringLiteral("Campaigns"));
                QCOMPARE(Cell(dlg, QStringLiteral("spring"), kCampaignRows), QStringLiteral("24"));
                QCOMPARE(Cell(dlg, QStringLiteral("spring"), kCampaignWaiting), QStringLiteral("24"));
                QCOMPARE(Cell(dlg, QStringLiteral("summer"), kCampaignState), QStringLiteral("Running"));

                dlg.List()->selectRow(RowOf(dlg, QStringLiteral("summer")));
                Press(dlg, campaigns_ctl::kStop);
                QTRY_COMPARE_WITH_TIMEOUT(Cell(dlg, QStringLiteral("summer"), kCampaignState), QStringLiteral("Stopped"), 30000);
                const auto stopped = store->Find(QStringLiteral("summer"));
                QVERIFY(stopped.ok() && stopped.value && stopped.value->state == ECampaign_State::Stopped);
                QVERIFY(!dlg.Control(campaigns_ctl::kJoin)->isEnabled());
                Press(dlg, campaigns_ctl::kResume);
                QTRY_COMPARE_WITH_TIMEOUT(Cell(dlg, QStringLiteral("summer"), kCampaignState), QStringLiteral("Running"), 30000);

                dlg.List()->selectRow(RowOf(dlg, QStringLiteral("spring")));
                JoinSelected(dlg);
                // Back from the progress window, the list is refreshed.
                QTRY_COMPARE_WITH_TIMEOUT(Cell(dlg, QStringLiteral("spring"), kCampaignSent), QStringLiteral("24"), 30000);
                QCOMPARE(Cell(dlg, QStringLiteral("spring"), kCampaignDone), QStringLiteral("100.0%"));
            },
            [&](CCampaign_Progress_Dlg &run) {
                QTRY_VERIFY_WITH_TIMEOUT(run.IsFinishedShown(), 120000);
                finishedState = qobject_cast<QLabel *>(run.Control(progress_ctl::kState))->text();
                for (int r = 0; r < run.Rows()->rowCount(); ++r)
                    progressRows << run.Rows()->item(r, 1)->text();
            });
        QCOMPARE(finishedState, kStateFinished);
        progressRows.sort();
        QCOMPARE(progressRows, spring);
        VerifySentOnce(springId, spring);
        QCOMPARE(answers.Texts(), QStringList{SomeDevicesFailedQuestion(absent.displayText + u'\n')});
    }

    // With no database set the window says so and takes a URL for the session; with no
    // device confirmed, Join says what Send says.
    void aTypedUrlAndNoDevice()
    {
        ::unsetenv("BULKSMS_DATABASE");
        CreateCampaign(QStringLiteral("autumn"), Numbers(QStringLiteral("3"), 3));
        CZENQ_Bulk_SMSDlg window;
        Window(window, {});
        OpenFromMainWindow(window, [&](CCampaigns_Dlg &dlg) {
            auto *database = qobject_cast<QLabel *>(dlg.Control(campaigns_ctl::kDatabase));
            QVERIFY2(database->text().contains(QStringLiteral("BULKSMS_DATABASE")), qPrintable(database->text()));
            QVERIFY(!dlg.Connected());
            qobject_cast<QLineEdit *>(dlg.Control(campaigns_ctl::kUrl))->setText(server.Url());
            Press(dlg, campaigns_ctl::kConnect);
            QTRY_VERIFY_WITH_TIMEOUT(RowOf(dlg, QStringLiteral("autumn")) >= 0, 30000);
            dlg.List()->selectRow(RowOf(dlg, QStringLiteral("autumn")));
            Press(dlg, campaigns_ctl::kJoin);
            QCOMPARE(answers.Last(), NoDeviceText());
        });
        QCOMPARE(int(sim.Deliveries().size()), 0);
    }

    // This PC's Stop and a stop of the campaign by another PC both end this PC's part
    // with the rows it had not sent back on the server for anyone; a second Join (after
    // Resume) sends the rest, and no number goes out twice.
    void aStoppedPartLeavesTheRestForAnyone_data()
    {
        QTest::addColumn<bool>("fromAnotherPc");
        QTest::newRow("Stop in the progress window") << false;
        QTest::newRow("campaign stopped by another PC") << true;
    }
    void aStoppedPartLeavesTheRestForAnyone()
    {
        QFETCH(bool, fromAnotherPc);
        const QString name = fromAnotherPc ? QStringLiteral("elsewhere") : QStringLiteral("here");
        const QStringList numbers = Numbers(fromAnotherPc ? QStringLiteral("6") : QStringLiteral("5"), 40);
        const qint64 id = CreateCampaign(name, numbers);
        CZENQ_Bulk_SMSDlg window;
        Window(window, devices, 200);
        int joins = 0;
        QString stoppedState;
        QStringList left; // the server's rows between the two joins, not sent
        OpenFromMainWindow(
            window,
            [&](CCampaigns_Dlg &dlg) {
                QTRY_VERIFY_WITH_TIMEOUT(RowOf(dlg, name) >= 0, 30000);
                dlg.List()->selectRow(RowOf(dlg, name));
                JoinSelected(dlg);
                if (fromAnotherPc) {
                    QTRY_COMPARE_WITH_TIMEOUT(Cell(dlg, name, kCampaignState), QStringLiteral("Stopped"), 30000);
                    Press(dlg, campaigns_ctl::kResume);
                    QTRY_COMPARE_WITH_TIMEOUT(Cell(dlg, name, kCampaignState), QStringLiteral("Running"), 30000);
                }
                const auto rows = store->Rows(id);
                QVERIFY2(rows.ok(), qPrintable(rows.result.text));
                for (const CCampaign_Row_Record &row : rows.value) {
                    if (row.state != ECampaign_Row_State::Sent)
                        left << CampaignRowStateKey(row.state);
                }
                JoinSelected(dlg);
            },
            [&](CCampaign_Progress_Dlg &run) {
                if (++joins > 1)
                    return;
                QTRY_VERIFY_WITH_TIMEOUT(run.Rows()->rowCount() >= 4, 60000);
                if (fromAnotherPc)
                    QVERIFY(store->SetState(id, ECampaign_State::Stopped).ok());
                else
                    qobject_cast<QPushButton *>(run.Control(progress_ctl::kStopClose))->click();
                QTRY_VERIFY_WITH_TIMEOUT(run.IsFinishedShown(), 60000);
                stoppedState = qobject_cast<QLabel *>(run.Control(progress_ctl::kState))->text();
            });
        QCOMPARE(joins, 2);
        QCOMPARE(stoppedState, kStateStopped);
        QVERIFY2(!left.isEmpty(), "the first join sent everything before it was stopped");
        QCOMPARE(left, QStringList(left.size(), CampaignRowStateKey(ECampaign_Row_State::Waiting)));
        VerifySentOnce(id, numbers);
    }

    // The server goes away while this PC sends: the progress window says "waiting for
    // the database", and once the server is back every row is sent, none twice.
    void waitsForTheDatabaseAndGoesOn()
    {
        const QStringList numbers = Numbers(QStringLiteral("4"), 60);
        const qint64 id = CreateCampaign(QStringLiteral("winter"), numbers);
        CZENQ_Bulk_SMSDlg window;
        Window(window, devices, 200);
        bool sawWaiting = false;
        OpenFromMainWindow(
            window,
            [&](CCampaigns_Dlg &dlg) {
                QTRY_VERIFY_WITH_TIMEOUT(RowOf(dlg, QStringLiteral("winter")) >= 0, 30000);
                dlg.List()->selectRow(RowOf(dlg, QStringLiteral("winter")));
                JoinSelected(dlg);
            },
            [&](CCampaign_Progress_Dlg &run) {
                QTRY_VERIFY_WITH_TIMEOUT(run.Rows()->rowCount() >= 4, 60000);
                QString error;
                QVERIFY2(server.StopServer(&error), qPrintable(error));
                auto *state = qobject_cast<QLabel *>(run.Control(progress_ctl::kState));
                sawWaiting = QTest::qWaitFor([&] { return state->text() == kCampaignWaitingText; }, 30000);
                QVERIFY2(server.StartServer(&error), qPrintable(error));
                QVERIFY2(sawWaiting, qPrintable(state->text()));
                QTRY_VERIFY_WITH_TIMEOUT(run.IsFinishedShown(), 120000);
                QCOMPARE(state->text(), kStateFinished);
            });
        QVERIFY(sawWaiting);
        // The test's own connection went with the server; a new one reads the rows.
        auto reopened = CCampaign_Store::Open(server.Url());
        QVERIFY2(reopened.ok(), qPrintable(reopened.result.text));
        store = std::move(reopened.value);
        VerifySentOnce(id, numbers);
    }
};

QTEST_MAIN(TestCampaignsWindow)
#include "test_campaigns_window.moc"
