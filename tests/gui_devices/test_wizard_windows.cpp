// The wizard's device window driven as a user would, against simulated modems,
// with every message box answered by script.

#include "devices/device_tables.h"
#include "devices/phone_list_dlg.h"
#include "devices/wizard_ids.h"
#include "gui_test_support.h"
#include "modem_simulator.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>

class CTest_Wizard_Windows : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    CModem_Simulator sim;
    CScripted_Answers answers;

    void StartModems(QList<CModem_Profile> profiles)
    {
        sim.Stop();
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        options.profiles = profiles;
        QString error;
        QVERIFY2(sim.Start(options, &error), qPrintable(error));
        qputenv("BULKSMS_PORTS", sim.PortsSetting().toUtf8());
    }
    static CPacing Pacing()
    {
        CPacing pacing = CPacing::Zero();
        pacing.scanTimeoutMs = 500;
        // The simulator flushes a port's input when it notices the close of the
        // previous client, which can drop the first command of a client that opened
        // the port just after (the probe, the details loader); real modems do not.
        pacing.discoveryPauseMs = 1000;
        return pacing;
    }
    static bool WaitIdle(CPhone_List_Dlg &dialog, int timeoutMs = 30000)
    {
        const bool idle = QTest::qWaitFor([&] { return dialog.Activity() == CDevice_Activity::EKind::None; }, timeoutMs);
        QTest::qWait(300); // no click comes faster than this (see Pacing)
        return idle;
    }
    template <class W> static W *Get(CPhone_List_Dlg &dialog, int id) { return qobject_cast<W *>(dialog.Control(id)); }

private slots:
    void init()
    {
        answers = CScripted_Answers();
        answers.Install();
    }
    void cleanupTestCase() { sim.Stop(); }

    void scanListsDevicesAndLoadsTheFirst()
    {
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("text-only"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        auto *list = Get<QTreeWidget>(dialog, WizardId::kDeviceList);
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->headerItem()->text(4), QStringLiteral("IMEI No."));
        QVERIFY(list->isColumnHidden(4));
        QCOMPARE(list->columnWidth(1), 160);
        QCOMPARE(list->topLevelItem(1)->text(5), QStringLiteral("Text Mode"));
        QCOMPARE(list->topLevelItem(0)->toolTip(0), sim.PortPaths().first());
        QCOMPARE(dialog.LoadedRow(), 0);
        QCOMPARE(Get<QLineEdit>(dialog, WizardId::kDefaultSmsc)->text(), QStringLiteral("+447785016005"));
        QCOMPARE(int(dialog.Cases().size()), 2); // PDU and text with the default centre
    }

    void closeDuringAScanAsksAndNoLetsItFinish()
    {
        QList<CModem_Profile> slow(4, *BuiltInProfile(QStringLiteral("generic")));
        for (auto &p : slow)
            p.commandLatencyMs = 60;
        StartModems(slow);
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        answers.script = {EMsg_Answer::No};
        dialog.reject();
        QCOMPARE(answers.asked.size(), 1);
        QVERIFY(answers.Last().startsWith(QStringLiteral("Terminating the current process")));
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 4);
        QCOMPARE(dialog.result(), 0);

        dialog.StartScan();
        answers.script = {EMsg_Answer::Yes};
        QElapsedTimer clock;
        clock.start();
        dialog.reject(); // Yes: stops, then acts as "Continue without Device Selection..."
        QVERIFY(dialog.Activity() == CDevice_Activity::EKind::None);
        QVERIFY(clock.elapsed() < 3000);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(tables.Snapshot().selectedDeviceText.isEmpty());
    }

    void stopTestKeepsTheWindowTestingUntilTheWorkerEnds()
    {
        CModem_Profile slow = *BuiltInProfile(QStringLiteral("generic"));
        slow.submitLatencyMs = 400;
        StartModems({slow});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        Get<QLineEdit>(dialog, WizardId::kTestRecipient)->setText(QStringLiteral("+447700900123"));
        Get<QPushButton>(dialog, WizardId::kSendTest)->click();
        QCOMPARE(dialog.Activity(), CDevice_Activity::EKind::Test);
        QVERIFY(QTest::qWaitFor([&] { return dialog.Cases()[0].status == QStringLiteral("Sending..."); }, 5000));
        answers.script = {EMsg_Answer::Yes};
        Get<QPushButton>(dialog, WizardId::kStopTest)->click();
        dialog.reject(); // refused while the case in flight completes
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QCOMPARE(dialog.Activity(), CDevice_Activity::EKind::Test);
        QVERIFY(dialog.isVisible() || dialog.result() == 0);
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(dialog.Cases()[0].status, QStringLiteral("Message sent successfully."));
        QCOMPARE(dialog.Cases()[1].status, QStringLiteral("Stopped"));
        QVERIFY(dialog.Wizard().rows[0].history.contains(QLatin1String("TXT_DEF_SMSC||Stopped||")));
    }

    void confirmationAsksInRowOrderAndPublishes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("published");
        QTest::newRow("ok skips the device") << int(EMsg_Answer::Ok) << true;
        QTest::newRow("cancel stays in the window") << int(EMsg_Answer::Cancel) << false;
    }
    void confirmationAsksInRowOrderAndPublishes()
    {
        QFETCH(int, answer);
        QFETCH(bool, published);
        StartModems({*BuiltInProfile(QStringLiteral("generic")), *BuiltInProfile(QStringLiteral("no-smsc")),
                     *BuiltInProfile(QStringLiteral("huawei"))});
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog));
        answers.script = {EMsg_Answer(answer)};
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QVERIFY(WaitIdle(dialog));
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].buttons, EMsg_Buttons::OkCancel);
        QVERIFY2(answers.asked[0].text.startsWith(QStringLiteral("COM402 - ")), qPrintable(answers.asked[0].text));
        QCOMPARE(dialog.result() == QDialog::Accepted, published);
        QCOMPARE(tables.Snapshot().connectedDeviceReport.isEmpty(), !published);
        QCOMPARE(int(tables.Snapshot().chosen.size()), published ? 2 : 1);
    }

    void moreThan32DevicesAreRefused()
    {
        StartModems(QList<CModem_Profile>(33, *BuiltInProfile(QStringLiteral("generic"))));
        CDevice_Tables tables;
        CPhone_List_Dlg dialog(nullptr, tables, Pacing());
        dialog.StartScan();
        QVERIFY(WaitIdle(dialog, 60000));
        QCOMPARE(Get<QTreeWidget>(dialog, WizardId::kDeviceList)->topLevelItemCount(), 33);
        Get<QPushButton>(dialog, WizardId::kConfirm)->click();
        QVERIFY(WaitIdle(dialog, 60000));
        QCOMPARE(answers.Last(), QStringLiteral("You should not select more than 32 valid mobile phone device."));
        QCOMPARE(dialog.result(), 0);
        QVERIFY(tables.Snapshot().connectedDeviceReport.isEmpty());
        QVERIFY(tables.Snapshot().selector.isEmpty());
    }
};

QTEST_MAIN(CTest_Wizard_Windows)
#include "test_wizard_windows.moc"
