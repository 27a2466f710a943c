/*
 * Tests the main window. Each test gets a new window whose message boxes are answered from a
 * script and whose dialogs are rejected unless a test installs its own handler with
 * RunDialogsWith, while QAbstractItemModelTester checks every change to the recipient model.
 * Controls are reached by numeric id through C<T>. The helpers Type, Select and SetComposer drive
 * the number entry, the list selection and the composer, and WaitIdle waits for a background list
 * worker to finish.
 */
#include "apply_message_dlg.h"
#include "gui_test_support.h"
#include "import/import_summary.h"
#include "limited_text_edit.h"
#include "main_window.h"
#include "paste_numbers_dlg.h"
#include "recipient_table_model.h"
#include "row_editor_dlg.h"
#include "update_selected_dlg.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

// Receives the URLs the window asks the desktop to open, so the help command can be checked
// without launching anything.
class CUrl_Catcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Its name must match the "open" string given to setUrlHandler.
    void open(const QUrl &url) { urls << url; }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    // Created in init() and destroyed in cleanup(), so no state carries over between tests.
    std::unique_ptr<CZENQ_Bulk_SMSDlg> w;
    std::unique_ptr<QAbstractItemModelTester> tester; // checks every change the commands make
    // Scripted answers for message boxes; `asked` records each box shown, in order.
    CScripted_Answers answers;

    // qobject_cast gives null for a missing id or a control of another type, and qFatal then stops
    // the whole run, naming the id.
    template <class T> T *C(int id) const
    {
        auto *c = qobject_cast<T *>(w->Control(id));
        if (!c)
            qFatal("control %d missing", id);
        return c;
    }
    // Reads the model's numbers top to bottom.
    QStringList Numbers() const
    {
        QStringList n;
        for (qsizetype i = 0; i < w->Model()->RowCount(); ++i)
            n << w->Model()->List().Number(i);
        return n;
    }
    QStringList Messages() const
    {
        QStringList m;
        for (qsizetype i = 0; i < w->Model()->RowCount(); ++i)
            m << w->Model()->List().Message(i);
        return m;
    }
    // Sets the entry and clicks button 1054, which adds the number on top or shows a refusal.
    void Type(const QString &number)
    {
        C<QLineEdit>(1000)->setText(number);
        C<QPushButton>(1054)->click();
    }
    void SetComposer(const QString &text) { C<CLimited_Text_Edit>(1001)->SetText(text); }
    // Clears any selection and then selects whole rows; the order in which rows are passed does
    // not matter.
    void Select(std::initializer_list<int> rows)
    {
        auto *sel = w->ListView()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(w->Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Polls for up to 20 s until the window reports no background list work.
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!w->IsBusy(), 20000); }
    QString Label(int id) const { return C<QLabel>(id)->text(); }

private slots:
    // The default runner rejects every dialog, so a dialog a test does not script cannot block.
    // The window is shown and exposed first, so the visibility checks mean something.
    void init()
    {
        answers = {};
        answers.Install();
        CDialog_Runner::SetRunner([](QDialog &) { return int(QDialog::Rejected); });
        w = std::make_unique<CZENQ_Bulk_SMSDlg>();
        tester = std::make_unique<QAbstractItemModelTester>(
            w->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        // The tester watches the window's model, so it is destroyed before the window.
        tester.reset();
        w.reset();
        CMessage_Box::SetHook({});
        CDialog_Runner::SetRunner({});
    }

    void initialStateAndCaptions()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("ZENQ Doro RUV for USB Modems"));
        QCOMPARE(C<QPushButton>(1002)->text(), QStringLiteral("Send SMS"));
        QCOMPARE(Label(1130), QStringLiteral("No USB Modem is selected. Click here to start USB Modem Connection Wizard."));
        QCOMPARE(Label(1016), QStringLiteral("Selected USB Modem :"));
        QCOMPARE(Label(1100), QStringLiteral("No USB Modem is selected."));
        QCOMPARE(Label(1102), QStringLiteral("Total Numbers : 0"));
        QCOMPARE(Label(1004), QStringLiteral("0 Characters"));
        QCOMPARE(C<QComboBox>(1006)->currentText(), QStringLiteral("Standard SMS"));
        // The number entry accepts at most 20 characters.
        QCOMPARE(C<QLineEdit>(1000)->maxLength(), 20);
        QCOMPARE(C<QComboBox>(1068)->count(), 19);
        QCOMPARE(C<QComboBox>(1065)->count(), 32);
        QCOMPARE(C<QComboBox>(1215)->itemText(9), QStringLiteral("10"));
        // Colours: red status line, blue device text and links.
        QCOMPARE(C<QLabel>(1130)->palette().color(QPalette::WindowText), QColor(220, 0, 0));
        QCOMPARE(C<QLabel>(1029)->palette().color(QPalette::WindowText).blue(), 200);
        // Hidden controls stay hidden; the two "Add Date Time" boxes are checked.
        for (int id : {1009, 1118, 1119, 1149, 1275, 1274, 1115, 1015, 1276, 1277, 1019, 1211, 1122,
                       1297, 1307, 1308, 1309, 1310})
            QVERIFY2(w->Control(id)->isHidden(), qPrintable(QString::number(id)));
        QVERIFY(C<QCheckBox>(1149)->isChecked());
        QVERIFY(C<QCheckBox>(1275)->isChecked());
        QCOMPARE(C<QLabel>(1310)->toolTip(), QStringLiteral("Share us using Twitter"));
    }

    void optionBehaviours()
    {
        auto *delayed = C<QCheckBox>(1062);
        auto *count = C<QComboBox>(1068);
        auto *duration = C<QComboBox>(1065);
        QVERIFY(!delayed->isChecked());
        // Count and duration start disabled with no choice. Ticking the delay box enables them
        // with 15 and 2 minutes; unticking disables them and clears both back to -1.
        QVERIFY(!count->isEnabled() && !duration->isEnabled());
        QCOMPARE(count->currentIndex(), -1);
        delayed->click();
        QVERIFY(count->isEnabled() && duration->isEnabled());
        QCOMPARE(count->currentText(), QStringLiteral("15"));
        QCOMPARE(duration->currentText(), QStringLiteral(" 2  Minutes"));
        delayed->click();
        QVERIFY(!count->isEnabled() && !duration->isEnabled());
        QCOMPARE(count->currentIndex(), -1);
        QCOMPARE(duration->currentIndex(), -1);

        auto *retry = C<QCheckBox>(1216);
        // The retry box sets its combo to "1" and enables it; unticking clears and disables it
        // again.
        retry->click();
        QCOMPARE(C<QComboBox>(1215)->currentText(), QStringLiteral("1"));
        QVERIFY(C<QComboBox>(1215)->isEnabled());
        retry->click();
        QCOMPARE(C<QComboBox>(1215)->currentIndex(), -1);
        QVERIFY(!C<QComboBox>(1215)->isEnabled());

        QVERIFY(!C<QLabel>(1268)->isEnabled());
        // Ticking 1263 enables label 1268.
        C<QCheckBox>(1263)->click();
        QVERIFY(C<QLabel>(1268)->isEnabled());
        C<QCheckBox>(1263)->click();
        QVERIFY(C<QLabel>(1268)->isEnabled()); // unchecking changes nothing
    }

    void wizardInvitationFollowsEnabling()
    {
        // With no device, the invitation 1255 shows while the window is enabled, and button 1007
        // shows while it is disabled.
        QVERIFY(w->Control(1255)->isVisible());
        QVERIFY(w->Control(1007)->isHidden());
        w->setEnabled(false);
        QVERIFY(w->Control(1007)->isVisible());
        QVERIFY(w->Control(1255)->isHidden());
        w->setEnabled(true);
        QVERIFY(w->Control(1255)->isVisible());
        {
            // A modal dialog over the window counts as disabling it.
            QDialog modal(w.get());
            modal.setModal(true);
            modal.show();
            // Polled until the window has reacted to the modal dialog.
            QTRY_VERIFY(w->Control(1007)->isVisible());
            QVERIFY(w->Control(1255)->isHidden());
            modal.hide();
            QTRY_VERIFY(w->Control(1255)->isVisible());
        }

        // Three entries with "All Device" last give the label "(2) USB Modem selected.", so that
        // entry is not counted.
        w->ApplyWizardOutcome(true, {QStringLiteral("COM3 USB Modem"), QStringLiteral("COM4 USB Modem"),
                                     QStringLiteral("All Device")},
                              QStringLiteral("COM3 USB Modem"));
        QCOMPARE(Label(1100), QStringLiteral("(2) USB Modem selected."));
        QVERIFY(w->Control(1130)->isHidden());
        QVERIFY(w->Control(1007)->isVisible());
        auto *devices = C<QComboBox>(1010);
        auto *mirror = C<QComboBox>(1009);
        // Combo 1009 follows 1010: "All Device" selects its last entry, and index 1 shows "COM4
        // USB Modem".
        devices->setCurrentIndex(2); // "All Device"
        QCOMPARE(mirror->currentIndex(), mirror->count() - 1);
        devices->setCurrentIndex(1);
        QCOMPARE(mirror->currentText(), QStringLiteral("COM4 USB Modem"));
        w->setEnabled(false);
        w->setEnabled(true);
        QVERIFY(w->Control(1007)->isVisible()); // a device list keeps the button

        // A single device shows its own name; a failed outcome returns the no-device label, the
        // status line and the invitation.
        w->ApplyWizardOutcome(true, {QStringLiteral("COM5 USB Modem")}, QStringLiteral("COM5 USB Modem"));
        QCOMPARE(Label(1100), QStringLiteral("COM5 USB Modem"));
        w->ApplyWizardOutcome(false, {}, {});
        QCOMPARE(Label(1100), QStringLiteral("No USB Modem is selected."));
        QVERIFY(w->Control(1130)->isVisible());
        QVERIFY(w->Control(1255)->isVisible());
    }

    void addNormalisesAndInsertsOnTop_data()
    {
        // Each row types a number; an empty `stored` means the number is refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // Dashes, brackets and spaces are removed, a ".00" tail is dropped and a leading plus is
        // kept; any other decimal part, an inner plus or letters make the number invalid.
        QTest::newRow("dash") << "98765-43210" << "9876543210";
        QTest::newRow("brackets") << "(98765) 43210" << "9876543210";
        QTest::newRow("zero tail") << "9876543210.00" << "9876543210";
        QTest::newRow("plus") << "+919876543210" << "+919876543210";
        QTest::newRow("decimal") << "9876543210.5" << "";
        QTest::newRow("inner plus") << "91+9876543210" << "";
        QTest::newRow("letters") << "98765abc" << "";
    }
    void addNormalisesAndInsertsOnTop()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // "1" is typed first, so an accepted number must land above it.
        Type(QStringLiteral("1"));
        Type(typed);
        if (stored.isEmpty()) {
            QCOMPARE(Numbers(), QStringList{QStringLiteral("1")});
            QCOMPARE(answers.asked.size(), 1);
            QCOMPARE(answers.asked[0].caption, QStringLiteral("Message"));
            QCOMPARE(answers.asked[0].text, QStringLiteral("Please enter a valid phone number."));
            QCOMPARE(C<QLineEdit>(1000)->text(), typed); // kept for correction
        } else {
            // An accepted number clears the entry, shows no box and updates the total to 2.
            QCOMPARE(Numbers(), (QStringList{stored, QStringLiteral("1")}));
            QVERIFY(answers.asked.isEmpty());
            QVERIFY(C<QLineEdit>(1000)->text().isEmpty());
            QCOMPARE(Label(1102), QStringLiteral("Total Numbers : 2"));
        }
    }

    void enterInEntryAddsWithComposerMessage()
    {
        // Each Return adds the entry with the composer's text, newest on top, and the window
        // remembers that text as the applied message.
        SetComposer(QStringLiteral("Hello"));
        auto *entry = C<QLineEdit>(1000);
        for (const char *n : {"111", "222", "333"}) {
            entry->setText(QString::fromLatin1(n));
            QTest::keyClick(entry, Qt::Key_Return);
        }
        entry->setText(QStringLiteral("   "));
        QTest::keyClick(entry, Qt::Key_Return); // blank entry: nothing happens
        QVERIFY(answers.asked.isEmpty());
        QCOMPARE(Numbers(), (QStringList{"333", "222", "111"}));
        QCOMPARE(Messages(), (QStringList{"Hello", "Hello", "Hello"}));
        QCOMPARE(w->AppliedMessage(), QStringLiteral("Hello"));
    }

    void duplicatesAndExclusion()
    {
        Type(QStringLiteral("111"));
        Type(QStringLiteral("111"));
        // Without box 1063 the same number can be added twice. With it ticked, the third copy is
        // refused and counted.
        QCOMPARE(Numbers().size(), 2); // allowed while unchecked
        C<QCheckBox>(1063)->click();
        Type(QStringLiteral("111"));
        QCOMPARE(answers.Last(), QStringLiteral("Entered number already exists."));
        QCOMPARE(w->Counters().skippedDuplicates, 1u);

        // Exclusion numbers are set, but "555" still goes in because box 1169 is unticked.
        w->SetExclusionNumbers({QStringLiteral("555"), QStringLiteral("666"), QStringLiteral("111")});
        Type(QStringLiteral("555"));
        QCOMPARE(Numbers().size(), 3); // exclusion rules off
        C<QCheckBox>(1169)->click();
        Type(QStringLiteral("666"));
        QCOMPARE(answers.Last(), QStringLiteral("Entered number is in exclusion list."));
        Type(QStringLiteral("111")); // duplicate and excluded: counts as skipped only
        // "111" is both a duplicate and excluded; only the duplicate count rises, and the excluded
        // count stays at 1.
        QCOMPARE(w->Counters().skippedDuplicates, 2u);
        QCOMPARE(w->Counters().excludedNumbers, 1u);
        QCOMPARE(Numbers().size(), 3);
    }

    void clearSelectedAndClearAll()
    {
        // On an empty list, both clear commands show the empty-list notice.
        C<QPushButton>(1056)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        C<QPushButton>(1094)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));

        SetComposer(QStringLiteral("Hi"));
        // Each number goes on top, so typing 4, 3, 2, 1 gives 1, 2, 3, 4.
        for (const char *n : {"4", "3", "2", "1"})
            Type(QString::fromLatin1(n));
        QCOMPARE(Numbers(), (QStringList{"1", "2", "3", "4"}));
        w->ListView()->selectionModel()->clearSelection();
        C<QPushButton>(1056)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please select a record from the current list to continue."));

        // Ctrl+A in the list selects every row.
        w->ListView()->setFocus();
        QTest::keyClick(w->ListView(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->ListView()->selectionModel()->selectedRows().size(), 4);

        // Rows 0 and 2 hold "1" and "3", so "2" and "4" remain. The spy is made before the click
        // so the finished signal is not missed.
        Select({0, 2});
        QSignalSpy done(w.get(), &CZENQ_Bulk_SMSDlg::listWorkerFinished);
        C<QPushButton>(1056)->click();
        // The removal runs as background work: the window is busy and disabled until the worker
        // finishes.
        QVERIFY(w->IsBusy());
        QVERIFY(!w->isEnabled());
        QVERIFY(done.wait(20000));
        QVERIFY(w->isEnabled());
        QCOMPARE(Numbers(), (QStringList{"2", "4"}));
        QCOMPARE(Label(1102), QStringLiteral("Total Numbers : 2"));

        // The Delete key in the list does the same.
        Select({1});
        w->ListView()->setFocus();
        // Row 1 is "4", so only "2" is left.
        QTest::keyClick(w->ListView(), Qt::Key_Delete);
        WaitIdle();
        QCOMPARE(Numbers(), QStringList{"2"});

        // No to the Clear All question keeps the list and the applied message; the next click
        // clears both.
        answers.script = {EMsg_Answer::No};
        C<QPushButton>(1094)->click();
        const CMessage_Request &q = answers.asked.last();
        QCOMPARE(q.caption, QStringLiteral("Confirm"));
        QCOMPARE(q.icon, EMsg_Icon::Warning);
        QCOMPARE(q.buttons, EMsg_Buttons::YesNo);
        QCOMPARE(q.text, QStringLiteral("This option will clear the entire list contents. Are you sure "
                                        "you want to continue clearing the entire list?"));
        QCOMPARE(Numbers().size(), 1);
        QCOMPARE(w->AppliedMessage(), QStringLiteral("Hi"));
        C<QPushButton>(1094)->click();
        QCOMPARE(Numbers().size(), 0);
        QCOMPARE(Label(1102), QStringLiteral("Total Numbers : 0"));
        QVERIFY(w->AppliedMessage().isEmpty()); // an empty list forgets the applied message
    }

    void applyModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("question");
        // Worked setup in applyModes: top to bottom the rows are 1 ("file"), 2 ("old") and 3 (""),
        // with row 1 selected and "New" in the composer. All rows gives New x3, selected rows
        // gives file/New/"", and blank rows gives file/old/New.
        QTest::newRow("all") << 0 << QStringList{"New", "New", "New"}
                             << "This action will copy the message of composer box to all numbers in "
                                "the list.\n\nAre you sure you want to continue?";
        QTest::newRow("selected") << 1 << QStringList{"file", "New", ""}
                                  << "This action will copy the message of composer box to the selected "
                                     "numbers in the list. The messages of rest of the numbers remain "
                                     "unchanged.\n\nAre you sure you want to continue?";
        QTest::newRow("blank") << 2 << QStringList{"file", "old", "New"}
                               << "This action will copy the message of composer box to the blank list "
                                  "items. The messages of rest of the numbers remain unchanged.\n\nAre "
                                  "you sure you want to continue?";
    }
    void applyModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, expected);
        QFETCH(QString, question);
        // Each number takes the composer text at the moment it is added; the first one is added
        // with an empty composer.
        Type(QStringLiteral("3"));
        SetComposer(QStringLiteral("old"));
        Type(QStringLiteral("2"));
        SetComposer(QStringLiteral("file"));
        Type(QStringLiteral("1"));
        SetComposer(QStringLiteral("New"));
        Select({1});
        answers.asked.clear();
        RunDialogsWith<CApply_Message_Dlg>([mode](CApply_Message_Dlg &d) {
            QCOMPARE(d.Mode(), EApply_Mode::AllRows); // the first choice is preselected
            // The integer column maps 0, 1 and 2 onto the modes.
            d.SetMode(EApply_Mode(mode));
            d.accept();
        });
        C<QPushButton>(1133)->click();
        QCOMPARE(Messages(), expected);
        // Only the confirmation box is shown, and afterwards the applied message is the composer
        // text.
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].text, question);
        QCOMPARE(answers.asked[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(answers.asked[0].icon, EMsg_Icon::Warning);
        QCOMPARE(w->AppliedMessage(), QStringLiteral("New"));
        QVERIFY(w->ListView()->selectionModel()->isRowSelected(1, {})); // selection kept
    }

    void applyRefusals()
    {
        // Refused first on the empty list, then with an empty composer.
        C<QPushButton>(1133)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        Type(QStringLiteral("1"));
        C<QPushButton>(1133)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please enter some text message."));

        SetComposer(QStringLiteral("New"));
        Type(QStringLiteral("2")); // every row now has a message? no: row "1" is blank
        w->ListView()->selectionModel()->clearSelection();
        int runs = 0;
        // The selected-rows mode with no selection keeps the dialog open with the select notice.
        // All rows answered No also keeps it open, and the test then rejects it, so it opens once
        // and nothing changes.
        RunDialogsWith<CApply_Message_Dlg>([&](CApply_Message_Dlg &d) {
            ++runs;
            d.SetMode(EApply_Mode::SelectedRows);
            d.accept();
            QVERIFY(d.result() != QDialog::Accepted); // stays open
            QCOMPARE(answers.Last(), QStringLiteral("Please select a record from the current list to continue."));
            d.SetMode(EApply_Mode::AllRows);
            answers.script = {EMsg_Answer::No};
            d.accept(); // No: stays open, nothing changes
            d.reject();
        });
        C<QPushButton>(1133)->click();
        QCOMPARE(runs, 1);
        QCOMPARE(Messages(), (QStringList{"New", ""}));

        // All rows fills the blank row. Blank rows, with no blank row left, keeps the dialog open
        // with its notice, and it is rejected.
        Select({1});
        RunDialogsWith<CApply_Message_Dlg>([](CApply_Message_Dlg &d) {
            d.SetMode(EApply_Mode::AllRows);
            d.accept();
        });
        C<QPushButton>(1133)->click();
        QCOMPARE(Messages(), (QStringList{"New", "New"}));
        RunDialogsWith<CApply_Message_Dlg>([&](CApply_Message_Dlg &d) {
            d.SetMode(EApply_Mode::BlankRows);
            d.accept();
            QCOMPARE(answers.Last(), QStringLiteral("There is no blank message in the current list."));
            d.reject();
        });
        C<QPushButton>(1133)->click();
    }

    void updateSelectedMessages()
    {
        // Refused first on the empty list, then with nothing selected.
        C<QPushButton>(1135)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        SetComposer(QStringLiteral("composer"));
        for (const char *n : {"4", "3", "2", "1"})
            Type(QString::fromLatin1(n));
        w->ListView()->selectionModel()->clearSelection();
        C<QPushButton>(1135)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please select a record from the current list to continue."));

        // Top to bottom the rows are 1, 2, 3, 4, so rows 3 and 1 are "4" and "2"; the dialog lists
        // them in list order.
        Select({3, 1});
        RunDialogsWith<CUpdate_Selected_Dlg>([&](CUpdate_Selected_Dlg &d) {
            QTRY_VERIFY(!d.IsFilling());
            QCOMPARE(d.SelectedNumbers(), (QStringList{"2", "4"})); // list order
            QCOMPARE(d.TotalText(), QStringLiteral("Total Selected Numbers : 2"));
            QCOMPARE(d.CounterText(), QStringLiteral("0 Characters"));
            QVERIFY(d.MessageEdit()->Text().isEmpty()); // the composer is not copied
            // An empty message is refused. "updated" counts 7 characters and is then written to
            // rows 1 and 3.
            d.accept();
            QCOMPARE(answers.Last(), QStringLiteral("Please enter some text message."));
            d.MessageEdit()->SetText(QStringLiteral("updated"));
            QCOMPARE(d.CounterText(), QStringLiteral("7 Characters"));
            d.accept();
        });
        C<QPushButton>(1135)->click();
        QCOMPARE(answers.asked.last().text,
                 QStringLiteral("This action will copy the above message to the selected numbers in the "
                                "list. The messages of rest of the numbers remain unchanged.\n\nAre you "
                                "sure you want to continue?"));
        QCOMPARE(Messages(), (QStringList{"composer", "updated", "composer", "updated"}));
        // The composer and the applied message are left unchanged.
        QCOMPARE(w->ComposerText(), QStringLiteral("composer"));
        QCOMPARE(w->AppliedMessage(), QStringLiteral("composer"));
    }

    // The close box of a dialog whose rows are being written must not end it: the
    // worker reports back to the dialog when it is done.
    void dialogsStayOpenWhileTheirWorkerRuns()
    {
        SetComposer(QStringLiteral("New"));
        Type(QStringLiteral("1"));
        Type(QStringLiteral("2"));
        SetComposer(QStringLiteral("Other"));
        RunDialogsWith<CApply_Message_Dlg>([](CApply_Message_Dlg &d) {
            // Accepting starts the worker and disables the dialog, and a close request then leaves
            // it visible.
            d.show();
            d.accept();
            QVERIFY(!d.isEnabled());
            d.close();
            QVERIFY(d.isVisible());
        });
        C<QPushButton>(1133)->click();
        WaitIdle();
        QCOMPARE(Messages(), (QStringList{"Other", "Other"}));
        QCOMPARE(w->AppliedMessage(), QStringLiteral("Other"));

        answers.script = {EMsg_Answer::No}; // append
        RunDialogsWith<CPaste_Numbers_Dlg>([](CPaste_Numbers_Dlg &d) {
            d.show();
            d.Edit()->setPlainText(QStringLiteral("333"));
            d.accept();
            QVERIFY(!d.isEnabled());
            d.close();
            QVERIFY(d.isVisible());
        });
        C<QPushButton>(1107)->click();
        WaitIdle();
        // The pasted number goes on top.
        QCOMPARE(Numbers(), (QStringList{"333", "2", "1"}));

        Select({1});
        RunDialogsWith<CUpdate_Selected_Dlg>([](CUpdate_Selected_Dlg &d) {
            QTRY_VERIFY(!d.IsFilling());
            d.show();
            d.MessageEdit()->SetText(QStringLiteral("updated"));
            d.accept();
            QVERIFY(!d.isEnabled());
            d.close();
            QVERIFY(d.isVisible());
        });
        C<QPushButton>(1135)->click();
        WaitIdle();
        QCOMPARE(Messages(), (QStringList{"Other", "updated", "Other"}));
    }

    // "Apply to Selected Numbers" pressed while the selected numbers are still being
    // read: the rows are replaced only once that reading is over.
    void updateSelectedWaitsForItsNumbers()
    {
        // collectNumbers blocks on `gate` until the opener thread releases it after 200 ms.
        // StartFilling returns while it waits, so the collection runs off this thread. `collected`
        // is atomic for that reason.
        QSemaphore gate;
        std::atomic<bool> collected{false};
        bool collectedAtApply = false;
        int applied = 0;
        CUpdate_Selected_Dlg::CContext context;
        context.collectNumbers = [&] {
            gate.acquire();
            collected = true;
            return QStringList{QStringLiteral("1")};
        };
        // Records whether collection had finished when apply ran, and calls done() at once.
        context.apply = [&](const QString &, std::function<void()> done) {
            ++applied;
            collectedAtApply = collected;
            done();
        };
        CUpdate_Selected_Dlg d(w.get(), std::move(context));
        d.StartFilling();
        d.MessageEdit()->SetText(QStringLiteral("x"));
        std::thread opener([&] {
            QThread::msleep(200);
            gate.release();
        });
        d.accept();
        opener.join();
        // By the time the opener is joined, apply has run once, after the numbers were collected.
        QCOMPARE(applied, 1);
        QVERIFY(collectedAtApply);
        QTRY_VERIFY(!d.IsFilling());
        QCOMPARE(d.SelectedNumbers(), QStringList{QStringLiteral("1")});
    }

    void pasteDialogOrderAndSummary()
    {
        // "999" is already listed, so pasted rows can be seen going above it.
        Type(QStringLiteral("999"));
        SetComposer(QStringLiteral("Hi"));
        // A pending typed number stops the command.
        C<QLineEdit>(1000)->setText(QStringLiteral("123"));
        // Text left in the entry stops the paste command with a notice.
        C<QPushButton>(1107)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please insert entered number to the list."));
        C<QLineEdit>(1000)->clear();

        answers.asked.clear();
        answers.script = {EMsg_Answer::No}; // append
        // The empty editor counts one row, and accepting it shows "No item to insert in list."
        // while the dialog stays open. The pasted text then counts 3 rows, since tabs and line
        // breaks separate and the blank line is not counted.
        RunDialogsWith<CPaste_Numbers_Dlg>([](CPaste_Numbers_Dlg &d) {
            QCOMPARE(d.RowsText(), QStringLiteral("Total Rows : 1"));
            d.accept();
            QCOMPARE(d.result(), int(QDialog::Rejected));
            d.Edit()->setPlainText(QStringLiteral("111\t222\n\n333"));
            QCOMPARE(d.RowsText(), QStringLiteral("Total Rows : 3"));
            d.accept();
        });
        C<QPushButton>(1107)->click();
        // The first box is the append-or-replace question with three buttons; the No answer
        // appends.
        QCOMPARE(answers.asked[0].caption, QStringLiteral("Information"));
        QCOMPARE(answers.asked[0].buttons, EMsg_Buttons::YesNoCancel);
        QCOMPARE(answers.asked[1].text, QStringLiteral("No item to insert in list."));
        QCOMPARE(answers.asked.size(), 2); // something was added: no summary
        // The pasted numbers go above "999" in paste order, each with the composer message.
        QCOMPARE(Numbers(), (QStringList{"111", "222", "333", "999"}));
        QCOMPARE(Messages().first(), QStringLiteral("Hi"));
        QCOMPARE(Label(1102), QStringLiteral("Total Numbers : 4"));

        // Everything refused: the summary tells why.
        C<QCheckBox>(1063)->click();
        answers.asked.clear();
        answers.script = {EMsg_Answer::No};
        RunDialogsWith<CPaste_Numbers_Dlg>([](CPaste_Numbers_Dlg &d) {
            // With duplicate checking on, "111" and "222" are duplicates and "abc" is invalid, so
            // nothing is added.
            d.Edit()->setPlainText(QStringLiteral("111\nabc\n222"));
            d.accept();
        });
        C<QPushButton>(1107)->click();
        QCOMPARE(answers.asked.size(), 2);
        QCOMPARE(answers.asked[1].caption, QStringLiteral("Message"));
        // The summary must equal the text built for these counts.
        QCOMPARE(answers.asked[1].text, ImportOutcomeText(EImport_Owner::MainWindow, {3, 2, 2, 0}));
        QVERIFY(answers.asked[1].text.startsWith(QStringLiteral("\nNo contacts have been imported to the list.")));

        // Cancel stops; Yes replaces.
        answers.script = {EMsg_Answer::Cancel};
        int opened = 0;
        RunDialogsWith<CPaste_Numbers_Dlg>([&](CPaste_Numbers_Dlg &d) {
            ++opened;
            d.Edit()->setPlainText(QStringLiteral("777"));
            d.accept();
        });
        C<QPushButton>(1107)->click();
        // Cancel stops before the paste dialog opens. The same handler then serves the Yes click,
        // which replaces the list with "777".
        QCOMPARE(opened, 0);
        answers.script = {EMsg_Answer::Yes};
        C<QPushButton>(1107)->click();
        QCOMPARE(opened, 1);
        QCOMPARE(Numbers(), QStringList{"777"});
    }

    void rowEditorChecks()
    {
        // Top to bottom the rows are 111, 222, 333. Duplicate and exclusion checks are on, with
        // "555" excluded.
        for (const char *n : {"333", "222", "111"})
            Type(QString::fromLatin1(n));
        C<QCheckBox>(1063)->click();
        w->SetExclusionNumbers({QStringLiteral("555")});
        C<QCheckBox>(1169)->click();
        Select({0});
        QStringList refusals;
        RunDialogsWith<CRow_Editor_Dlg>([&](CRow_Editor_Dlg &d) {
            QCOMPARE(d.Row(), 0);
            QCOMPARE(d.Number(), QStringLiteral("111"));
            // Each value is refused with the dialog kept open: a duplicate, an excluded number, an
            // invalid number and an empty one. The row's own number is accepted.
            for (const char *typed : {"222", "555", "1+1", ""}) {
                d.NumberEdit()->setText(QString::fromLatin1(typed));
                d.accept();
                QCOMPARE(d.result(), int(QDialog::Rejected));
                refusals << answers.Last();
            }
            d.NumberEdit()->setText(QStringLiteral("111")); // its own number
            d.accept();
            QCOMPARE(d.result(), int(QDialog::Accepted));
        });
        // Return in the list opens the editor for the selected row.
        QTest::keyClick(w->ListView(), Qt::Key_Return);
        QCOMPARE(refusals, (QStringList{"Entered number already exists.", "Entered number is in exclusion list.",
                                        "Please enter a valid phone number.", "Please enter a valid phone number."}));

        // Stored exactly as typed, blank included; the message too.
        RunDialogsWith<CRow_Editor_Dlg>([](CRow_Editor_Dlg &d) {
            d.NumberEdit()->setText(QStringLiteral(" 444"));
            d.MessageEdit()->SetText(QStringLiteral("edited"));
            QCOMPARE(d.CounterText(), QStringLiteral("6 Characters"));
            d.accept();
        });
        // A double-click opens the editor too. The text with a leading space is stored unchanged,
        // and the old number is no longer found in the list.
        emit w->ListView()->doubleClicked(w->Model()->index(0, 0));
        QCOMPARE(Numbers(), (QStringList{" 444", "222", "333"}));
        QCOMPARE(Messages().first(), QStringLiteral("edited"));
        QVERIFY(w->Model()->List().ContainsNumber(QStringLiteral(" 444")));
        QVERIFY(!w->Model()->List().ContainsNumber(QStringLiteral("111")));
    }

    void composerCounterAndLimit()
    {
        auto *composer = C<CLimited_Text_Edit>(1001);
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("ab"));
        QTest::keyClick(composer, Qt::Key_Return);
        // Return in the composer adds a line break that counts as two characters: "ab" plus 2
        // makes 4.
        QCOMPARE(Label(1004), QStringLiteral("4 Characters")); // CR LF counts 2
        // Tab is typed into the text rather than moving focus.
        QTest::keyClick(composer, Qt::Key_Tab);
        QVERIFY(composer->hasFocus());
        QCOMPARE(w->ComposerText(), QStringLiteral("ab\r\n\t"));
        // 1599 characters leave room for one more, so of "yz" only "y" gets in and the count stops
        // at 1600.
        composer->SetText(QString(1599, QLatin1Char('x')));
        QCOMPARE(Label(1004), QStringLiteral("1599 Characters"));
        composer->moveCursor(QTextCursor::End);
        QTest::keyClicks(composer, QStringLiteral("yz"));
        QCOMPARE(Label(1004), QStringLiteral("1600 Characters"));
        QVERIFY(composer->toPlainText().endsWith(QLatin1Char('y')));
        // Ticking 1134 leaves the count at 1600.
        C<QCheckBox>(1134)->click();
        QCOMPARE(Label(1004), QStringLiteral("1600 Characters"));
        // A large paste in the middle is cut to what fits, before the caret.
        composer->SetText(QStringLiteral("head\ntail"));
        QTextCursor caret = composer->textCursor();
        caret.setPosition(5);
        composer->setTextCursor(caret);
        composer->insertPlainText(QString(5000, QLatin1Char('p')));
        QCOMPARE(Label(1004), QStringLiteral("1600 Characters"));
        QVERIFY(composer->toPlainText().startsWith(QStringLiteral("head\np")));
        QVERIFY(composer->toPlainText().endsWith(QStringLiteral("ptail")));
        // A character outside the BMP counts 2.
        composer->SetText(QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(Label(1004), QStringLiteral("2 Characters"));
        // Typing in the number entry does not count.
        QTest::keyClicks(C<QLineEdit>(1000), QStringLiteral("123"));
        QCOMPARE(Label(1004), QStringLiteral("2 Characters"));
    }

    void resetClearsEverything()
    {
        SetComposer(QStringLiteral("Hi"));
        Type(QStringLiteral("1"));
        // Every option box is ticked, the type combo is set to index 0 and the entry holds text,
        // so the reset has something to undo.
        for (int id : {1263, 1021, 1169, 1134, 1141, 1063, 1062, 1216})
            C<QCheckBox>(id)->click();
        C<QComboBox>(1006)->setCurrentIndex(0);
        C<QLineEdit>(1000)->setText(QStringLiteral("55"));
        // No to the reset question keeps everything; the second click resets.
        answers.script = {EMsg_Answer::No};
        C<QPushButton>(1008)->click();
        QCOMPARE(answers.asked.last().text, QStringLiteral("Are you sure you want to continue to reset?"));
        QCOMPARE(answers.asked.last().icon, EMsg_Icon::Information);
        QCOMPARE(Numbers().size(), 1);
        C<QPushButton>(1008)->click();
        QCOMPARE(Numbers().size(), 0);
        QVERIFY(w->ComposerText().isEmpty());
        QVERIFY(w->AppliedMessage().isEmpty());
        QVERIFY(C<QLineEdit>(1000)->text().isEmpty());
        QCOMPARE(Label(1004), QStringLiteral("0 Characters"));
        // After the reset the type combo is back at index 1, every listed box is unticked (the
        // hidden 1015 and 1115 included), and the three combos are cleared and disabled.
        QCOMPARE(C<QComboBox>(1006)->currentIndex(), 1);
        for (int id : {1263, 1021, 1169, 1134, 1141, 1063, 1062, 1216, 1015, 1115})
            QVERIFY2(!C<QCheckBox>(id)->isChecked(), qPrintable(QString::number(id)));
        for (int id : {1065, 1068, 1215}) {
            QCOMPARE(C<QComboBox>(id)->currentIndex(), -1);
            QVERIFY(!C<QComboBox>(id)->isEnabled());
        }
        QCOMPARE(Label(1102), QStringLiteral("Total Numbers : 0"));
    }

    void exitAsksAndEscapeIsIgnored()
    {
        QSignalSpy exits(w.get(), &CZENQ_Bulk_SMSDlg::exitConfirmed);
        // Escape on the window, the entry or the composer neither closes the window nor shows a
        // box.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTest::keyClick(C<QLineEdit>(1000), Qt::Key_Escape);
        QTest::keyClick(C<CLimited_Text_Edit>(1001), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QVERIFY(answers.asked.isEmpty());

        answers.script = {EMsg_Answer::No};
        // Button 2 asks before exiting; No emits nothing. Closing the window asks the same
        // question, and the later click emits exitConfirmed once.
        C<QPushButton>(2)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Do you want to exit from ZENQ Doro RUV Software?"));
        QCOMPARE(answers.asked.last().caption, QStringLiteral("Confirm"));
        QCOMPARE(exits.size(), 0);
        answers.script = {EMsg_Answer::No};
        w->close(); // the close box asks the same
        QVERIFY(w->isVisible());
        QCOMPARE(answers.asked.size(), 2);
        C<QPushButton>(2)->click();
        QCOMPARE(exits.size(), 1);
    }

    void screenFitScrollsOnSmallScreens()
    {
        // On a screen large enough, the window takes its design size and shows no vertical scroll
        // bar.
        w->FitToScreen(QRect(0, 0, 1920, 1040));
        const QSize design = w->DesignSize();
        QCOMPARE(w->size(), design);
        auto *scroll = w->findChild<QScrollArea *>();
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        // On a smaller screen the window fits inside it and both scroll bars appear. The scrolled
        // content keeps at least the design size in both directions.
        w->FitToScreen(QRect(0, 0, 800, 500));
        QVERIFY(w->width() <= 800 && w->height() <= 500);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
        QCOMPARE(scroll->widget()->size().expandedTo(design), scroll->widget()->size());
    }

    void helpAboutSupport()
    {
        CUrl_Catcher catcher;
        // Catches "file" URLs only during the click and removes the handler at once, so later
        // tests open files normally.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        C<QPushButton>(1017)->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY(catcher.urls[0].toLocalFile().endsWith(QStringLiteral("README.md")));
        C<QPushButton>(1044)->click();
        // The About and Support commands each show a box with their own caption.
        QCOMPARE(answers.asked.last().caption, QStringLiteral("About Us"));
        QVERIFY(answers.Last().startsWith(QStringLiteral("ZENQ Doro RUV for USB Modems\nVersion ")));
        C<QPushButton>(1095)->click();
        QCOMPARE(answers.asked.last().caption, QStringLiteral("Support"));
    }

    void laterCommandsShowNothing()
    {
        QSignalSpy later(w.get(), &CZENQ_Bulk_SMSDlg::laterCommand);
        // 1114 refuses on an empty list; after one number is added, none of the listed commands
        // shows a box.
        C<QPushButton>(1114)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        answers.asked.clear();
        Type(QStringLiteral("1"));
        // The cast skips any id that is not a push button, so at least seven emissions are
        // expected across the eight ids.
        for (int id : {1005, 1101, 1114, 1022, 1142, 1185, 1002, 1007})
            if (auto *b = qobject_cast<QPushButton *>(w->Control(id)))
                b->click();
        QVERIFY(answers.asked.isEmpty());
        QVERIFY(later.size() >= 7);
        // Each emission carries the command's id as its argument.
        QVERIFY(later.contains(QVariantList{1114}));
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
