// Quota management on the window: the assignment window's rows, totals, Reset, OK
// and Cancel, the quota link, and Send in quota mode on simulated modems.

#include "gui_test_support.h"

#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "core/devices/device_tables.h"
#include "core/devices/device_texts.h"
#include "modem_simulator.h"
#include "gui/sending/quota_dlg.h"
#include "core/sending/quota_rules.h"
#include "gui/sending/send_command.h"
#include "gui/sending/sending_progress_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

namespace {

// Builds a PDU-mode device whose port name comes from its number, so Record(11, "Modem B") gives
// port "COM11" with those details.
CDevice_Record Record(int port, const QString &details)
{
    CDevice_Record record;
    record.portNumber = port;
    record.portName = QStringLiteral("COM%1").arg(port);
    record.portDetails = details;
    record.mode = EDevice_Mode::Pdu;
    return record;
}

// COM11 listed before COM1: a containment match would mix their lines.
const std::vector<CDevice_Record> kDevices{Record(1, QStringLiteral("Modem A")), Record(11, QStringLiteral("Modem B"))};
// Each entry gives port, details, Manual flag, amount and chosen flag. COM11 is Manual with 5 and
// chosen; COM1 is Auto and not chosen. The table lists COM11 first, yet the dialog's rows follow
// kDevices, so row 0 is COM1.
const CQuota_Table kTable({{QStringLiteral("COM11"), QStringLiteral("Modem B"), true, 5, true},
                           {QStringLiteral("COM1"), QStringLiteral("Modem A"), false, 0, false}});

// Reads one of the dialog's line-edit fields, such as kTotal, kAssigned or kAvailable, as the text
// it shows.
QString Field(CQuota_Dlg &dlg, int id)
{
    return qobject_cast<QLineEdit *>(dlg.Control(id))->text();
}

// Clicks the push button in code, so its clicked handlers run before the call returns.
void Click(QWidget *w)
{
    qobject_cast<QPushButton *>(w)->click();
}

} // namespace

// Each private slot is one case run by QTest. init gives every case fresh scripted answers, and
// the simulator and its directory live as long as the test object.
class TestQuotaWindow : public QObject
{
    Q_OBJECT

private:
    // Scripted replies to the application's message boxes: script queues the answers to give, and
    // asked records each question put.
    CScripted_Answers answers;
    // Holds the simulator's files for the run and is removed with the test object.
    QTemporaryDir dir;
    CModem_Simulator sim;

    // Messages the network took per port, by the delivery log's port field.
    std::map<int, int> DeliveredPerPort() const
    {
        // The simulator's ports are numbered 401, 402, ... in PortPaths order, matching the COM401
        // and COM402 devices published by the send case.
        const QStringList paths = sim.PortPaths();
        std::map<int, int> used;
        for (const CDelivery_Record &record : sim.Deliveries())
            ++used[401 + int(paths.indexOf(record.port))];
        return used;
    }

    static QString Cell(CQuota_Dlg &dlg, int row, int column) { return dlg.List()->item(row, column)->text(); }
    // Changes the item's text directly, without opening an editor.
    static void Edit(CQuota_Dlg &dlg, int row, int column, const QString &text)
    {
        dlg.List()->item(row, column)->setText(text); // as a committed in-place edit
    }
    static std::unique_ptr<CQuota_Dlg> Open(const CQuota_Table &table, qint64 total)
    {
        // The dialog has no parent and always lists kDevices. It opens on the given table and list
        // total, and the returned pointer owns it.
        return std::make_unique<CQuota_Dlg>(nullptr, kDevices, table, total);
    }

private slots:
    void init()
    {
        // Resets both the script and the log of questions, so answers left over from an earlier
        // case cannot be consumed here.
        answers = {};
        answers.Install();
    }

    void RowsFollowTheReportAndTheTable()
    {
        auto dlg = Open(kTable, 30);
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Assign Quota"));
        QTableWidget *list = dlg->List();
        QCOMPARE(list->rowCount(), 2);
        QCOMPARE(list->horizontalHeaderItem(3)->text(), QStringLiteral("Assign Quota"));
        // Column 1 holds the device details, shown at a width of 250.
        QCOMPARE(list->columnWidth(1), 250);
        // The hidden last column keeps the type the row had before its latest type edit, as the
        // edit cases read through Cell(…, 4).
        QVERIFY(list->isColumnHidden(CQuota_Dlg::kColLast));
        QCOMPARE(Cell(*dlg, 0, 0), QStringLiteral("COM1"));
        QCOMPARE(Cell(*dlg, 0, 2), QStringLiteral("Auto"));
        QCOMPARE(list->item(0, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(Cell(*dlg, 1, 1), QStringLiteral("Modem B"));
        QCOMPARE(Cell(*dlg, 1, 2), QStringLiteral("Manual"));
        QCOMPARE(Cell(*dlg, 1, 3), QStringLiteral("5"));
        QCOMPARE(list->item(1, 0)->checkState(), Qt::Checked);
        // Total is the list size given to Open. Assigned counts only chosen Manual rows, which is
        // COM11's 5, and Available is 30 - 5 = 25.
        QCOMPARE(Field(*dlg, CQuota_Dlg::kTotal), QStringLiteral("30"));
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("5"));
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAvailable), QStringLiteral("25"));

        // With an empty table, every device in kDevices starts as Auto and checked.
        auto fresh = Open(CQuota_Table(), 8); // no table yet: every device "Auto" and chosen
        QCOMPARE(Cell(*fresh, 1, 3), QStringLiteral("Auto"));
        QCOMPARE(fresh->List()->item(1, 0)->checkState(), Qt::Checked);
    }

    void EditsRecomputeTheTotalsButCheckBoxesDoNot()
    {
        auto dlg = Open(kTable, 30);
        dlg->List()->item(0, 0)->setCheckState(Qt::Checked);
        // COM1's type goes from Auto to Manual, so its amount starts at "0" and the hidden column
        // records "Manual".
        Edit(*dlg, 0, CQuota_Dlg::kColType, QStringLiteral("Manual"));
        QCOMPARE(Cell(*dlg, 0, 3), QStringLiteral("0"));
        QCOMPARE(Cell(*dlg, 0, 4), QStringLiteral("Manual"));
        Edit(*dlg, 0, CQuota_Dlg::kColQuota, QStringLiteral("12"));
        // COM1's 12 plus COM11's 5 gives 17 assigned, leaving 30 - 17 = 13 available.
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("17"));
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAvailable), QStringLiteral("13"));
        // The hidden column already holds "Manual", so choosing it again keeps the 12.
        Edit(*dlg, 0, CQuota_Dlg::kColType, QStringLiteral("Manual"));
        QCOMPARE(Cell(*dlg, 0, 3), QStringLiteral("12")); // the same type again changes nothing
        dlg->List()->item(1, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("17")); // a check box alone recomputes nothing
        // Switching back to Auto clears the amount. COM11 was unchecked earlier, so the recount
        // now leaves nothing assigned and all 30 available.
        Edit(*dlg, 0, CQuota_Dlg::kColType, QStringLiteral("Auto"));
        QCOMPARE(Cell(*dlg, 0, 3), QStringLiteral("Auto"));
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("0"));
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAvailable), QStringLiteral("30"));
    }

    // The in-place editors: a drop-down of the two types, digits only for the amount.
    void TheEditorsOfferTypesAndTakeDigits()
    {
        auto dlg = Open(kTable, 30);
        QTableWidget *list = dlg->List();
        list->show();
        list->edit(list->model()->index(0, CQuota_Dlg::kColType));
        // The delegate's type editor is a combo box created as a child of the table.
        auto *combo = list->findChild<QComboBox *>();
        QVERIFY(combo);
        QCOMPARE(combo->count(), 2);
        QCOMPARE(combo->itemText(1), QStringLiteral("Manual"));
        combo->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, so the signal is raised by hand as a user's
        // choice would raise it.
        emit combo->activated(1);
        QCOMPARE(Cell(*dlg, 0, 3), QStringLiteral("0"));
        QCOMPARE(Cell(*dlg, 0, 4), QStringLiteral("Manual"));
        // The closed editor is deleted later from the event loop, hence the waiting check.
        QTRY_VERIFY(!list->findChild<QComboBox *>());
        list->edit(list->model()->index(0, CQuota_Dlg::kColQuota));
        auto *edit = list->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->clear();
        // Letters and the minus sign are refused as they are typed, so "1a-2" becomes "12".
        QTest::keyClicks(edit, QStringLiteral("1a-2"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        emit list->itemDelegate()->commitData(edit); // what Enter or leaving the cell does
        QCOMPARE(Cell(*dlg, 0, 3), QStringLiteral("12"));
        // COM1 is unchecked in kTable, so its 12 leaves Assigned at COM11's 5 and Available at 25.
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("5")); // COM1 is not chosen
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAvailable), QStringLiteral("25"));
    }

    // Enter in the table commits the cell being edited and leaves the window open;
    // only its buttons close it.
    void EnterInTheTableCommitsTheCellOnly()
    {
        auto dlg = Open(kTable, 30);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        QSignalSpy finished(dlg.get(), &QDialog::finished);
        QTableWidget *list = dlg->List();
        // The existing comment notes OK would close at once; checking the Auto COM1 is what makes
        // the later Enter a real test.
        list->item(0, 0)->setCheckState(Qt::Checked); // an Auto device takes the rest: OK would close at once
        const QModelIndex cell = list->model()->index(1, CQuota_Dlg::kColQuota);
        list->setCurrentIndex(cell);
        list->edit(cell);
        auto *edit = list->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("7"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The commit from Return may arrive through the event loop, so the check waits for it.
        QTRY_COMPARE(Cell(*dlg, 1, CQuota_Dlg::kColQuota), QStringLiteral("7"));
        QTRY_VERIFY(!list->findChild<QLineEdit *>());
        // COM1 is Auto, so only COM11's new 7 is assigned.
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("7"));
        QTest::keyClick(list, Qt::Key_Enter); // the table itself, no editor open
        // Gives any queued close or accept a chance to run before the window is checked.
        QTest::qWait(50);
        QVERIFY(finished.isEmpty());
        QVERIFY(dlg->isVisible());
        // No question was asked, so OK's quota checks never ran.
        QVERIFY(answers.asked.isEmpty());
        Click(dlg->Control(CQuota_Dlg::kCancel));
        // Cancel finishes the window exactly once.
        QCOMPARE(finished.size(), 1);
    }

    void ResetAsksFirst()
    {
        auto dlg = Open(kTable, 30);
        // The first Reset is answered No and must leave COM11's 5 in place.
        answers.script = {EMsg_Answer::No};
        Click(dlg->Control(CQuota_Dlg::kReset));
        QCOMPARE(answers.asked.last().text, kMsgResetQuota);
        QCOMPARE(answers.asked.last().icon, EMsg_Icon::Warning);
        QCOMPARE(Cell(*dlg, 1, 3), QStringLiteral("5"));
        // With the script used up, the second Reset clears the rows. Type, amount and hidden
        // column all read "Auto", and nothing is assigned.
        Click(dlg->Control(CQuota_Dlg::kReset));
        QCOMPARE(Cell(*dlg, 1, 2), QStringLiteral("Auto"));
        QCOMPARE(Cell(*dlg, 1, 3), QStringLiteral("Auto"));
        QCOMPARE(Cell(*dlg, 1, 4), QStringLiteral("Auto"));
        QCOMPARE(Field(*dlg, CQuota_Dlg::kAssigned), QStringLiteral("0"));
    }

    void OkChecksAndAsks_data()
    {
        QTest::addColumn<QString>("quota0"); // COM1's amount; "" keeps it "Auto"
        QTest::addColumn<bool>("checked0");
        QTest::addColumn<int>("answer");     // to the "lesser than" question
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("accepted");
        // The arguments are the list total, the assigned amount and the rest: COM1's 15 plus
        // COM11's 5 makes 20 of 30, leaving 10.
        const QString lesser = LesserQuotaQuestion(QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("10"));
        // 26 + 5 = 31 exceeds the 30 rows, so the window refuses without asking.
        QTest::newRow("more than the list") << "26" << true << int(EMsg_Answer::Ok) << kMsgQuotaTooLarge << false;
        QTest::newRow("lesser, Cancel") << "15" << true << int(EMsg_Answer::Cancel) << lesser << false;
        QTest::newRow("lesser, OK") << "15" << true << int(EMsg_Answer::Ok) << lesser << true;
        // A chosen Auto device takes whatever is left, so the sum is not lesser and no question
        // comes.
        QTest::newRow("a chosen Auto device asks nothing") << "" << true << int(EMsg_Answer::Ok) << "" << true;
        // With COM1 unchosen, only COM11's 5 counts, so the question reads 30, 5 and 25.
        QTest::newRow("an unchosen Auto device does not count")
            << "" << false << int(EMsg_Answer::Ok)
            << LesserQuotaQuestion(QStringLiteral("30"), QStringLiteral("5"), QStringLiteral("25")) << true;
    }

    void OkChecksAndAsks()
    {
        QFETCH(QString, quota0);
        QFETCH(bool, checked0);
        QFETCH(int, answer);
        QFETCH(QString, message);
        QFETCH(bool, accepted);
        auto dlg = Open(kTable, 30);
        dlg->List()->item(0, 0)->setCheckState(checked0 ? Qt::Checked : Qt::Unchecked);
        if (!quota0.isEmpty()) {
            Edit(*dlg, 0, CQuota_Dlg::kColType, QStringLiteral("Manual"));
            Edit(*dlg, 0, CQuota_Dlg::kColQuota, quota0);
        }
        // Each row gives exactly one answer, used by the lesser-quota question when it is asked.
        answers.script = {EMsg_Answer(answer)};
        QSignalSpy done(dlg.get(), &QDialog::accepted);
        Click(dlg->Control(CQuota_Dlg::kOk));
        QCOMPARE(answers.Last(), message);
        QCOMPARE(done.size(), accepted ? 1 : 0);
        // A refused or cancelled OK leaves the window's table empty.
        if (!accepted) {
            QVERIFY(dlg->QuotaTable().Empty());
            return;
        }
        // Rows are written in device order as ";port;details;type;amount;Y or N;". An Auto row
        // writes "Auto;Auto;", and COM1 with 15, chosen, gives ";COM1;Modem A;Manual;15;Y;\n".
        const QString first = QStringLiteral(";COM1;Modem A;") +
                              (quota0.isEmpty() ? QStringLiteral("Auto;Auto;") : QStringLiteral("Manual;") + quota0 + u';') +
                              (checked0 ? QStringLiteral("Y;\n") : QStringLiteral("N;\n"));
        QCOMPARE(dlg->QuotaTable().Text(), first + QStringLiteral(";COM11;Modem B;Manual;5;Y;\n"));
        // The accepted window records the list total it was confirmed against.
        QCOMPARE(dlg->TotalAtAssignment(), qint64(30));
    }

    void CancelRestoresTheTableItFound()
    {
        // COM11's 5 is more than a total of 3, so OK shows kMsgQuotaTooLarge.
        auto dlg = Open(kTable, 3); // 5 is more than the list: OK refuses and empties the table
        Click(dlg->Control(CQuota_Dlg::kOk));
        QCOMPARE(answers.Last(), kMsgQuotaTooLarge);
        QVERIFY(dlg->QuotaTable().Empty());
        Click(dlg->Control(CQuota_Dlg::kCancel));
        QCOMPARE(dlg->result(), int(QDialog::Rejected));
        // Cancel brings back the table the window was opened with, even after OK emptied it.
        QCOMPARE(dlg->QuotaTable().Text(), kTable.Text());

        // With no devices listed, OK asks for a valid device instead of checking amounts.
        auto empty = std::make_unique<CQuota_Dlg>(nullptr, std::vector<CDevice_Record>(), kTable, 3);
        Click(empty->Control(CQuota_Dlg::kOk));
        QCOMPARE(answers.Last(), QStringLiteral("Please select a valid device."));
    }

    // The link: refusals first, then a confirmed window stores the table and checks the switch.
    void TheLinkStoresAConfirmedAssignment()
    {
        CZENQ_Bulk_SMSDlg window;
        // Devices are reported but no quota table is stored yet.
        DeviceTables().Publish(kDevices, CQuota_Table());
        auto *quotaSwitch = qobject_cast<QCheckBox *>(window.Control(ctl::kQuotaSwitch));
        // Turning the switch on and back off leaves it unchecked, so the later isChecked can only
        // come from the link.
        quotaSwitch->setChecked(true);
        quotaSwitch->setChecked(false);
        auto *link = window.Control(ctl::kQuotaLink);
        // Emits the link's clicked signal by name.
        QMetaObject::invokeMethod(link, "clicked");
        QCOMPARE(answers.Last(), NoDeviceText());
        // Confirms both devices, with "All Device" as the selected entry.
        window.ApplyWizardOutcome(true, {QStringLiteral("COM1 - Modem A"), QStringLiteral("COM11 - Modem B"),
                                         QStringLiteral("All Device")},
                                  QStringLiteral("All Device"));
        QMetaObject::invokeMethod(link, "clicked");
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        window.FillDemoRows(4);
        // Each CQuota_Dlg the link opens runs this lambda instead of waiting for a user. The
        // lambda sets COM11 to Manual with 3 and accepts.
        RunDialogsWith<CQuota_Dlg>([](CQuota_Dlg &dlg) {
            dlg.List()->item(1, CQuota_Dlg::kColType)->setText(QStringLiteral("Manual"));
            dlg.List()->item(1, CQuota_Dlg::kColQuota)->setText(QStringLiteral("3"));
            dlg.accept();
        });
        QMetaObject::invokeMethod(link, "clicked");
        QVERIFY(quotaSwitch->isChecked());
        const CDevice_Tables_State tables = DeviceTables().Snapshot();
        // A new table starts with every device chosen, so COM1 stays Auto and checked "Y".
        QCOMPARE(tables.quota.Text(), QStringLiteral(";COM1;Modem A;Auto;Auto;Y;\n;COM11;Modem B;Manual;3;Y;\n"));
        // The total stored is the 4 demo rows the list held when the window was confirmed.
        QCOMPARE(tables.quotaTotalAtAssignment, qint64(4));
    }

    // A quota table left from an earlier confirmation is no device: the label's
    // "No ... is selected." does not pass for one.
    void SendInQuotaModeWithoutADeviceIsRefused()
    {
        // No devices are reported, but a quota table is still stored with a total of 3.
        DeviceTables().Publish({}, CQuota_Table());
        DeviceTables().AssignQuota(CQuota_Table({{QStringLiteral("COM401"), QStringLiteral("SIM")}}), 3);
        CZENQ_Bulk_SMSDlg window;
        window.FillDemoRows(3);
        qobject_cast<QCheckBox *>(window.Control(ctl::kQuotaSwitch))->setChecked(true);
        qobject_cast<QPushButton *>(window.Control(ctl::kSend))->click();
        // Send stops at the missing device before any quota checks.
        QCOMPARE(answers.Last(), NoDeviceText());
    }

    // Send in quota mode: no table stops it; the question comes before the checks;
    // the run on two simulated modems sends each modem's share and stops the rest.
    void SendHoldsTheSharesOnSimulatedModems()
    {
        CModem_Simulator::COptions options;
        options.directory = dir.path();
        // Two default profiles start two simulated modems, counted as 401 and 402 by
        // DeliveredPerPort.
        options.profiles = {CModem_Profile(), CModem_Profile()};
        QVERIFY(sim.Start(options));
        ::setenv("BULKSMS_PORTS", sim.PortsSetting().toLocal8Bit().constData(), 1);
        const std::vector<CDevice_Record> devices{Record(401, QStringLiteral("SIM")), Record(402, QStringLiteral("SIM"))};
        DeviceTables().Publish(devices, CQuota_Table());
        CZENQ_Bulk_SMSDlg window;
        window.ApplyWizardOutcome(true, {QStringLiteral("COM401 - SIM"), QStringLiteral("COM402 - SIM"),
                                         QStringLiteral("All Device")},
                                  QStringLiteral("All Device"));
        auto *selector = qobject_cast<QComboBox *>(window.Control(ctl::kDeviceList));
        QCOMPARE(selector->currentText(), QStringLiteral("All Device")); // the wizard's last entry
        // Zero pacing lets the run finish within the waits below.
        window.SendCommand().pacing = CPacing::Zero();
        window.FillDemoRows(5);
        qobject_cast<QCheckBox *>(window.Control(ctl::kQuotaSwitch))->setChecked(true);
        auto *send = qobject_cast<QPushButton *>(window.Control(ctl::kSend));
        send->click();
        // The quota switch is on but no table is assigned, so Send refuses.
        QCOMPARE(answers.Last(), kMsgNoQuotaAssigned);

        // The shares 2 + 1 make 3 of the 5 rows, so Send first asks whether to go on with the
        // lesser quota.
        DeviceTables().AssignQuota(CQuota_Table({{QStringLiteral("COM402"), QStringLiteral("SIM"), true, 2, true},
                                                 {QStringLiteral("COM401"), QStringLiteral("SIM"), true, 1, true}}),
                                   5);
        // Cancel to that question must leave no run open.
        answers.script = {EMsg_Answer::Cancel};
        send->click();
        QCOMPARE(answers.Last(), LesserQuotaQuestion(5, 3));
        QVERIFY(!window.SendCommand().RunOpen());

        // Each progress window waits for its run to finish and then closes.
        RunDialogsWith<CSMS_Sending_Dlg>([](CSMS_Sending_Dlg &dlg) {
            QTRY_VERIFY_WITH_TIMEOUT(dlg.IsFinishedShown(), 30000);
            dlg.StopOrClose();
        });
        // The selector names COM401 alone: the run is that device's, within its share.
        selector->setCurrentText(QStringLiteral("COM401 - SIM"));
        // Ok answers the lesser-quota question again, and Yes answers the blank-message question
        // counted below.
        answers.script = {EMsg_Answer::Ok, EMsg_Answer::Yes};
        send->click();
        // The run ends when its command closes and the main window is enabled again.
        QTRY_VERIFY_WITH_TIMEOUT(!window.SendCommand().RunOpen() && window.isEnabled(), 30000);
        QCOMPARE(answers.Texts().size(), 4); // "No quota assigned.", the question twice, the blank messages
        // With only COM401 selected, one message goes out: its share of 1.
        QCOMPARE(DeliveredPerPort(), (std::map<int, int>{{401, 1}}));

        // Clearing the log makes the next count hold only the "All Device" run.
        sim.ClearDeliveries();
        selector->setCurrentText(QStringLiteral("All Device"));
        answers.script = {EMsg_Answer::Ok};
        send->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window.SendCommand().RunOpen() && window.isEnabled(), 30000);
        // Each modem sends its own share, 1 and 2, and the other 2 of the 5 rows are not sent.
        QCOMPARE(DeliveredPerPort(), (std::map<int, int>{{401, 1}, {402, 2}}));
        sim.Stop();
    }
};

// Builds the program's main, which runs every private slot as a case in declaration order.
QTEST_MAIN(TestQuotaWindow)
#include "test_quota_window.moc"
