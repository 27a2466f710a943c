// Runs that ended before all of their rows went out, taken up from the window on
// simulated modems: a second Send over a stopped list, and the offer at start of a
// run whose process was killed.

#include "gui_test_support.h"

#include "gui/app/control_ids.h"
#include "core/app/data_folder.h"
#include "gui/app/main_window.h"
#include "gui/devices/mobile_conn_dlg.h"
#include "modem_simulator.h"
#include "core/runs/run_store_location.h"
#include "core/runs/sqlite_run_store.h"
#include "gui/sending/interrupted_run_command.h"
#include "gui/sending/interrupted_run_dlg.h"
#include "core/sending/run_definition.h"
#include "gui/sending/send_command.h"
#include "gui/sending/sending_progress_dlg.h"
#include "core/stores/exclusion_store.h"
#include "gui/widgets/limited_text_edit.h"

#include <QCheckBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

CRun_Device SimulatedDevice(int port)
{
    CRun_Device device;
    device.portNumber = port;
    device.portName = QStringLiteral("COM%1").arg(port);
    device.displayText = device.portName + QStringLiteral(" - SIM");
    return device;
}

QString Number(int i)
{
    return QStringLiteral("+44770091%1").arg(i, 4, 10, QLatin1Char('0'));
}

} // namespace

class TestRunResume : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CModem_Simulator sim;
    CScripted_Answers answers;

    // One simulated modem, COM401, that takes `latencyMs` over each message.
    void StartModem(int latencyMs)
    {
        CModem_Profile profile;
        profile.submitLatencyMs = latencyMs;
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = {profile};
        sim.Stop();
        sim.ClearDeliveries();
        if (!sim.Start(options))
            qFatal("simulator");
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
    }

    // A main window whose confirmed device is COM`port`.
    static std::unique_ptr<CZENQ_Bulk_SMSDlg> Window(int port = 401)
    {
        auto window = std::make_unique<CZENQ_Bulk_SMSDlg>();
        const CRun_Device device = SimulatedDevice(port);
        window->ApplyWizardOutcome(true, {device.displayText}, device.displayText);
        window->SendCommand().devicesOverride = [device] { return std::vector<CRun_Device>{device}; };
        window->SendCommand().pacing = CPacing::Zero();
        return window;
    }

    int runs = 0; // progress windows opened in the case

    // Presses Send and waits until the run it starts, if any, has closed its window.
    void PressSend(CZENQ_Bulk_SMSDlg &window, bool startsRun = true)
    {
        const int before = runs;
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        if (startsRun) {
            QTRY_COMPARE_WITH_TIMEOUT(runs, before + 1, 30000);
        } else {
            QTest::qWait(300);
            QCOMPARE(runs, before);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.SendCommand().RunOpen(), 30000);
    }

    // Every delivered number with how often it arrived.
    QMap<QString, int> Delivered() const
    {
        QMap<QString, int> times;
        for (const CDelivery_Record &record : sim.Deliveries())
            ++times[record.destination];
        return times;
    }

    // A run over `rows` numbers recorded by a process killed after row 0 was sent and
    // while row 1 was committing, through COM401; rows 2.. were never tried.
    static void KilledRun(int rows, bool useExclusion)
    {
        CSend_Options options;
        options.devices = {SimulatedDevice(401)};
        options.useExclusion = useExclusion;
        const CRun_Definition definition = MakeRunDefinition(QStringLiteral("window"), QString(), options);
        std::vector<CRun_Row_Input> input;
        for (int i = 0; i < rows; ++i)
            input.push_back({Number(i), QStringLiteral("Hello"), ERun_Row_State::Waiting});
        const QString path = AppPaths().runDatabase;
        const pid_t pid = ::fork();
        QVERIFY(pid >= 0);
        if (pid == 0) {
            auto opened = CSqlite_Run_Store::Open(path);
            if (opened.ok()) {
                auto run = opened.value->BeginRun(definition, input);
                opened.value->MarkCommitting(run.value, 0, 401);
                opened.value->RecordOutcome(run.value, 0, ERun_Row_State::Sent, 401, "Message sent successfully.");
                opened.value->MarkCommitting(run.value, 1, 401);
            }
            ::kill(::getpid(), SIGKILL);
            ::_exit(99);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        QVERIFY2(WIFSIGNALED(status), "the child did not die by its signal");
    }

    // Sets aside every run a start would offer, so each case sees only its own.
    static void DiscardOfferedRuns()
    {
        auto store = OpenRunStore();
        QVERIFY(store.ok());
        for (;;) {
            auto offered = store.value->InterruptedRunToOffer();
            QVERIFY(offered.ok());
            if (!offered.value)
                return;
            QVERIFY(store.value->DiscardRun(offered.value->id).ok());
        }
    }

private slots:
    void init()
    {
        answers = {};
        answers.Install();
        runs = 0;
    }
    void cleanup() { CDialog_Runner::SetRunner({}); }

    // A second Send over a list whose run was stopped asks first; Enter sends only the
    // rows not sent, so no phone gets the message twice. The run taken over is not
    // asked about again.
    void SendAfterAStopAsksAboutTheRowsNotSent_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("second"); // what the second Send sends: rest, all, none
        QTest::newRow("default: the rows not sent only") << int(EMsg_Answer::Yes) << QStringLiteral("rest");
        QTest::newRow("all of them again") << int(EMsg_Answer::No) << QStringLiteral("all");
        QTest::newRow("cancel") << int(EMsg_Answer::Cancel) << QStringLiteral("none");
    }
    void SendAfterAStopAsksAboutTheRowsNotSent()
    {
        QFETCH(int, answer);
        QFETCH(QString, second);
        const int rows = 8;
        StartModem(150);
        auto window = Window();
        qobject_cast<CLimited_Text_Edit *>(window->Control(ctl::kComposer))->SetText(QStringLiteral("Hi"));
        window->FillDemoRows(rows);
        int stopAfter = 2; // deliveries before Stop; 0: the run goes to its end
        RunDialogsWith<CSMS_Sending_Dlg>([&](CSMS_Sending_Dlg &dlg) {
            ++runs;
            if (stopAfter > 0) {
                QVERIFY(sim.WaitForDeliveries(size_t(stopAfter), 20000));
                dlg.StopOrClose(); // "Are you sure you want to continue?": Yes
            }
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
            dlg.StopOrClose();
        });
        PressSend(*window);
        const QMap<QString, int> first = Delivered();
        QVERIFY2(first.size() >= stopAfter && first.size() < rows,
                 qPrintable(QString::number(first.size()) + answers.Texts().join(u'|')));
        const int notSent = rows - int(first.size());

        answers.asked.clear();
        answers.script = {EMsg_Answer(answer)};
        stopAfter = 0;
        PressSend(*window, second != QLatin1String("none"));
        QCOMPARE(answers.asked.size(), 1);
        const CMessage_Request &asked = answers.asked[0];
        QCOMPARE(asked.caption, QStringLiteral("Message"));
        QCOMPARE(asked.text, QStringLiteral("The last run over this list stopped with %1 of %2 rows not sent. "
                                            "Send to the %1 rows not sent only?\n\n"
                                            "Yes: send to the %1 rows not sent only.\n"
                                            "No: send to all %2 rows again.\n"
                                            "Cancel: do not send.")
                                 .arg(notSent)
                                 .arg(rows));
        QCOMPARE(asked.buttons, EMsg_Buttons::YesNoCancel);
        QCOMPARE(asked.defaultAnswer, EMsg_Answer::Yes);

        const QMap<QString, int> after = Delivered();
        QCOMPARE(runs, second == QLatin1String("none") ? 1 : 2);
        for (int i = 0; i < rows; ++i) {
            const QString number = window->Session().list.Number(i);
            const int expected = second == QLatin1String("rest")  ? 1
                                 : second == QLatin1String("all") ? first.value(number) + 1
                                                                  : first.value(number);
            QCOMPARE(after.value(number), expected);
        }
        if (second == QLatin1String("none"))
            return;
        // The stopped run was taken over: a third Send asks nothing.
        answers.asked.clear();
        PressSend(*window);
        QCOMPARE(runs, 3);
        QVERIFY2(answers.asked.isEmpty(), qPrintable(answers.Texts().join(u'|')));
    }

    // The rest of a stopped run stopped in turn: the next Send still asks, about what
    // the rest left, and sending it completes the list with every number once.
    void SendAsksAgainWhenTheRestStoppedToo()
    {
        const int rows = 9;
        StartModem(150);
        auto window = Window();
        qobject_cast<CLimited_Text_Edit *>(window->Control(ctl::kComposer))->SetText(QStringLiteral("Hi"));
        window->FillDemoRows(rows);
        size_t stopAfter = 2;
        RunDialogsWith<CSMS_Sending_Dlg>([&](CSMS_Sending_Dlg &dlg) {
            ++runs;
            if (stopAfter > 0) {
                QVERIFY(sim.WaitForDeliveries(stopAfter, 20000));
                dlg.StopOrClose();
            }
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
            dlg.StopOrClose();
        });
        PressSend(*window);
        stopAfter = sim.Deliveries().size() + 2;
        PressSend(*window); // answered Yes: the rest only, stopped again
        const int left = rows - int(Delivered().size());
        QVERIFY2(left > 0, "the rest ran to its end before the stop");
        answers.asked.clear();
        stopAfter = 0;
        PressSend(*window);
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY2(answers.asked[0].text.startsWith(
                     QStringLiteral("The last run over this list stopped with %1 of %2 rows not sent.").arg(left).arg(rows)),
                 qPrintable(answers.asked[0].text));
        const QMap<QString, int> delivered = Delivered();
        QCOMPARE(delivered.size(), rows);
        for (auto it = delivered.begin(); it != delivered.end(); ++it)
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
    }

    // At start, a run whose process was killed is offered with its counts; the row that
    // was committing is listed apart and goes again only when its box is ticked.
    void AnInterruptedRunIsOffered_data()
    {
        QTest::addColumn<QString>("action"); // resume, show, discard
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("confirmedPort"); // the device confirmed in this session
        QTest::addColumn<QList<int>>("sent");   // rows delivered
        QTest::addColumn<bool>("offeredAgain");
        QTest::addColumn<bool>("exclusion"); // the run screened by the exclusion lists; row 3 is in one
        QTest::newRow("resume: the rows not sent")
            << QStringLiteral("resume") << false << 401 << QList<int>{2, 3, 4} << false << false;
        QTest::newRow("resume with the unconfirmed row")
            << QStringLiteral("resume") << true << 401 << QList<int>{1, 2, 3, 4} << false << false;
        QTest::newRow("resume screened by the lists in force")
            << QStringLiteral("resume") << false << 401 << QList<int>{2, 4} << false << true;
        QTest::newRow("resume without its device")
            << QStringLiteral("resume") << false << 402 << QList<int>{} << true << false;
        QTest::newRow("show, then close: later") << QStringLiteral("show") << false << 401 << QList<int>{} << true << false;
        QTest::newRow("discard") << QStringLiteral("discard") << false << 401 << QList<int>{} << false << false;
    }
    void AnInterruptedRunIsOffered()
    {
        QFETCH(QString, action);
        QFETCH(bool, tick);
        QFETCH(int, confirmedPort);
        QFETCH(QList<int>, sent);
        QFETCH(bool, offeredAgain);
        QFETCH(bool, exclusion);
        const int rows = 5;
        sim.Stop(); // no thread of ours runs while the child is forked
        DiscardOfferedRuns();
        KilledRun(rows, exclusion);
        const CExclusion_Store lists = CExclusion_Store::ForPaths(AppPaths());
        const QString listName = QStringLiteral("Resume Test");
        if (exclusion) {
            QVERIFY(lists.CreateList(listName, {Number(3)}).ok());
            QVERIFY(lists.SaveInForce({listName}).ok());
        }
        StartModem(0);
        auto window = Window(confirmedPort);

        int offers = 0;
        QStringList questions;
        QList<QStringList> unconfirmed;
        QList<bool> boxTicked;
        QList<QStringList> shownRows;
        bool wizardRan = false;
        CDialog_Runner::SetRunner([&](QDialog &dialog) {
            if (auto *offer = dynamic_cast<CInterrupted_Run_Dlg *>(&dialog)) {
                ++offers;
                questions << offer->Question();
                QStringList listed;
                for (int r = 0; offer->UnconfirmedList() && r < offer->UnconfirmedList()->rowCount(); ++r)
                    listed << offer->UnconfirmedList()->item(r, 0)->text() + u' ' + offer->UnconfirmedList()->item(r, 1)->text();
                unconfirmed << listed;
                boxTicked << offer->SendUnconfirmed();
                if (offers > 1) // back at the offer: decide later
                    return int(CInterrupted_Run_Dlg::kLater);
                if (tick)
                    offer->SendUnconfirmedBox()->click();
                const auto pressed = action == QLatin1String("resume") ? CInterrupted_Run_Dlg::kResume
                                     : action == QLatin1String("show") ? CInterrupted_Run_Dlg::kShow
                                                                       : CInterrupted_Run_Dlg::kDiscard;
                offer->Button(pressed)->click();
                return offer->result();
            }
            if (auto *view = dynamic_cast<CRun_Rows_Dlg *>(&dialog)) {
                const QAbstractItemModel *model = view->View()->model();
                for (int r = 0; r < model->rowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < model->columnCount(); ++c)
                        cells << model->index(r, c).data().toString();
                    shownRows << cells;
                }
                return int(QDialog::Accepted);
            }
            if (dynamic_cast<CMobile_Conn_Dlg *>(&dialog)) {
                wizardRan = true;
                return int(QDialog::Rejected);
            }
            if (auto *progress = dynamic_cast<CSMS_Sending_Dlg *>(&dialog)) {
                ++runs;
                [&] { QTRY_VERIFY_WITH_TIMEOUT(progress->IsFinishedShown(), 30000); }();
                progress->StopOrClose();
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        window->InterruptedRunCommand().Offer();
        if (exclusion) {
            QVERIFY(lists.DeleteLists({listName}).ok());
            QVERIFY(lists.SaveInForce({}).ok());
        }

        QVERIFY(offers >= 1);
        static const QRegularExpression question(QStringLiteral(
            R"(^A sending run was interrupted on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d: 1 sent, 1 unconfirmed, 3 not sent\. Resume it\?$)"));
        QVERIFY2(question.match(questions[0]).hasMatch(), qPrintable(questions[0]));
        QCOMPARE(unconfirmed[0], QStringList{Number(1) + QStringLiteral(" Hello")});
        QCOMPARE(boxTicked[0], false);
        QCOMPARE(runs, sent.isEmpty() ? 0 : 1);
        QCOMPARE(wizardRan, confirmedPort != 401);
        if (confirmedPort != 401) {
            QCOMPARE(answers.Last(), QStringLiteral("None of the devices of the interrupted run is selected now "
                                                    "(COM401 - SIM). The run was not resumed."));
            QCOMPARE(offers, 2); // back at the offer
        }
        if (action == QLatin1String("show")) {
            QCOMPARE(offers, 2);
            QCOMPARE(shownRows.size(), rows);
            QCOMPARE(shownRows[0], (QStringList{QStringLiteral("1"), Number(0), QStringLiteral("sent"),
                                                QStringLiteral("COM401 - SIM"), QStringLiteral("1"),
                                                QStringLiteral("Message sent successfully.")}));
            QCOMPARE(shownRows[1].mid(0, 5), (QStringList{QStringLiteral("2"), Number(1), QStringLiteral("unconfirmed"),
                                                          QStringLiteral("COM401 - SIM"), QStringLiteral("1")}));
            QCOMPARE(shownRows[4].mid(0, 5), (QStringList{QStringLiteral("5"), Number(4), QStringLiteral("not sent"),
                                                          QString(), QStringLiteral("0")}));
        }
        QMap<QString, int> expected;
        for (int row : sent)
            expected[Number(row)] = 1;
        QCOMPARE(Delivered(), expected);

        // The next start offers it again only when nothing was decided.
        offers = 0;
        questions.clear();
        window->InterruptedRunCommand().Offer();
        QCOMPARE(offers > 0, offeredAgain);
        DiscardOfferedRuns();
    }
};

QTEST_MAIN(TestRunResume)
#include "test_run_resume.moc"
