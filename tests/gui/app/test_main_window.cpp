/*
 * Drives the main window through Qt Test. Each test gets a new shown window, message-box answers
 * that record each request and reply from a script, a dialog runner that rejects, and a model
 * tester that checks every change the commands make. Helpers find controls by id and act the way a
 * user would. The tests cover captions and option links, list commands with their confirmations,
 * dialogs that stay open while their worker writes rows, composer counting and limits, screen
 * fitting, keyboard order and export. RunDialogsWith lets a test act inside the dialog of a given
 * type that a command opens.
 */
#include "gui/app/control_ids.h"
#include "gui/app/help_commands.h"
#include "gui/app/main_window.h"
#include "gui/export/export_flow.h"
#include "gui/export/exported_file.h"
#include "gui/export/open_export_log_dlg.h"
#include "gui_test_support.h"
#include "core/import/import_summary.h"
#include "gui/recipients/apply_message_dlg.h"
#include "gui/recipients/paste_numbers_dlg.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/recipients/row_editor_dlg.h"
#include "gui/recipients/update_selected_dlg.h"
#include "gui/import/dynamic_import_wizard.h"
#include "gui/import/dynamic_progress_dlg.h"
#include "gui/import/error_report_dlg.h"
#include "gui/import/personalised_example_dlg.h"
#include "gui/import/select_sheet_dlg.h"
#include "gui/export/export_option_dlg.h"
#include "gui/export/status_export_opt_dlg.h"
#include "gui/sending/quota_dlg.h"
#include "gui/stores/exclusion_wizard.h"
#include "gui/stores/sent_items_dlg.h"
#include "gui/stores/update_temp_dlg.h"
#include "gui/stores/view_templates_dlg.h"
#include "core/app/data_folder.h"
#include "gui/widgets/limited_text_edit.h"
#include "gui/widgets/link_label.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QHeaderView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QSemaphore>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>

// Registered as a QDesktopServices URL handler: each opened URL reaches the slot named "open" and
// is collected instead of being opened.
class CUrl_Catcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

class TestMainWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<CZENQ_Bulk_SMSDlg> w;
    std::unique_ptr<QAbstractItemModelTester> tester; // checks every change the commands make
    CScripted_Answers answers;

    // Aborts the whole run with qFatal when the id is missing or the control has another type, so
    // a wrong id fails by name rather than on a null pointer.
    template <class T> T *C(int id) const
    {
        auto *c = qobject_cast<T *>(w->Control(id));
        if (!c)
            qFatal("control %d missing", id);
        return c;
    }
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
    // Fills the entry and presses Add, the same path a user takes.
    void Type(const QString &number)
    {
        C<QLineEdit>(ctl::kNumberEntry)->setText(number);
        C<QPushButton>(ctl::kAdd)->click();
    }
    void SetComposer(const QString &text) { C<CLimited_Text_Edit>(ctl::kComposer)->SetText(text); }
    void Select(std::initializer_list<int> rows)
    {
        auto *sel = w->ListView()->selectionModel();
        sel->clearSelection();
        for (int r : rows)
            sel->select(w->Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Polls for up to 20 s until background work of the window has ended.
    void WaitIdle() { QTRY_VERIFY_WITH_TIMEOUT(!w->IsBusy(), 20000); }
    QString Label(int id) const { return C<QLabel>(id)->text(); }

private slots:
    void init()
    {
        // The answers start empty for each test, and installing them routes every message box to
        // the script.
        answers = {};
        answers.Install();
        // By default every dialog a command opens is rejected at once, so no command blocks on a
        // modal loop.
        CDialog_Runner::SetRunner([](QDialog &) { return int(QDialog::Rejected); });
        w = std::make_unique<CZENQ_Bulk_SMSDlg>();
        tester = std::make_unique<QAbstractItemModelTester>(
            w->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Focus, visibility, activation and fitting all need a real exposed window.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    void cleanup()
    {
        // The tester watches the window's model, so it goes before the window does.
        tester.reset();
        w.reset();
        // Both hooks are cleared so that nothing scripted leaks into the next test.
        CMessage_Box::SetHook({});
        CDialog_Runner::SetRunner({});
    }

    // Checks a new window: captions, counters, drop-down sizes, colours and which controls are
    // hidden.
    void initialStateAndCaptions()
    {
        QCOMPARE(w->windowTitle(), QStringLiteral("ZENQ Doro RUV for USB Modems"));
        QCOMPARE(C<QPushButton>(ctl::kSend)->text(), QStringLiteral("Send SMS"));
        QCOMPARE(Label(ctl::kStatusLine), QStringLiteral("No USB Modem is selected. Click here to start USB Modem Connection Wizard."));
        QCOMPARE(Label(ctl::kSelectedDeviceCaption), QStringLiteral("Selected USB Modem :"));
        QCOMPARE(Label(ctl::kSelectedDeviceText), QStringLiteral("No USB Modem is selected."));
        QCOMPARE(Label(ctl::kTotalNumbers), QStringLiteral("Total Numbers : 0"));
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("0 Characters"));
        QCOMPARE(C<QComboBox>(ctl::kMessageType)->currentText(), QStringLiteral("Standard SMS"));
        QCOMPARE(C<QLineEdit>(ctl::kNumberEntry)->maxLength(), 20);
        QCOMPARE(C<QComboBox>(ctl::kPauseCount)->count(), 19);
        QCOMPARE(C<QComboBox>(ctl::kPauseLength)->count(), 32);
        QCOMPARE(C<QComboBox>(ctl::kRetryCount)->itemText(9), QStringLiteral("10"));
        // Colours: red status line, blue device text and links.
        QCOMPARE(C<QLabel>(ctl::kStatusLine)->palette().color(QPalette::WindowText), QColor(220, 0, 0));
        // Only the blue component of the link colour is compared.
        QCOMPARE(C<QLabel>(ctl::kHelpLink)->palette().color(QPalette::WindowText).blue(), 200);
        // Hidden controls stay hidden; the two "Add Date Time" boxes are checked.
        for (int id : {ctl::kRunDeviceMirror, ctl::kExclusionView, ctl::kTemplateView, ctl::kAddDateTime, ctl::kAddDateTime2, ctl::kSentNonOverlapped, ctl::kClearAfterSending, ctl::kSaveCampaign, ctl::kDataSet, ctl::kCampaignWizard, ctl::kLoadPhoneBook, ctl::kReadSms, ctl::kBackToDevices, ctl::kShareLabel, ctl::kShareGooglePlus, ctl::kShareFacebook, ctl::kLikeFacebook, ctl::kShareTwitter})
            QVERIFY2(w->Control(id)->isHidden(), qPrintable(QString::number(id)));
        QVERIFY(C<QCheckBox>(ctl::kAddDateTime)->isChecked());
        QVERIFY(C<QCheckBox>(ctl::kAddDateTime2)->isChecked());
        QCOMPARE(C<QLabel>(ctl::kShareTwitter)->toolTip(), QStringLiteral("Share us using Twitter"));
    }

    // Checking an option fills and enables its drop-downs with defaults; unchecking empties them
    // to index -1 and disables them.
    void optionBehaviours()
    {
        auto *delayed = C<QCheckBox>(ctl::kDelayedDelivery);
        auto *count = C<QComboBox>(ctl::kPauseCount);
        auto *duration = C<QComboBox>(ctl::kPauseLength);
        QVERIFY(!delayed->isChecked());
        QVERIFY(!count->isEnabled() && !duration->isEnabled());
        QCOMPARE(count->currentIndex(), -1);
        delayed->click();
        QVERIFY(count->isEnabled() && duration->isEnabled());
        // The defaults appear only on checking: 15 messages and " 2  Minutes".
        QCOMPARE(count->currentText(), QStringLiteral("15"));
        QCOMPARE(duration->currentText(), QStringLiteral(" 2  Minutes"));
        delayed->click();
        QVERIFY(!count->isEnabled() && !duration->isEnabled());
        QCOMPARE(count->currentIndex(), -1);
        QCOMPARE(duration->currentIndex(), -1);

        auto *retry = C<QCheckBox>(ctl::kRetry);
        retry->click();
        QCOMPARE(C<QComboBox>(ctl::kRetryCount)->currentText(), QStringLiteral("1"));
        QVERIFY(C<QComboBox>(ctl::kRetryCount)->isEnabled());
        retry->click();
        QCOMPARE(C<QComboBox>(ctl::kRetryCount)->currentIndex(), -1);
        QVERIFY(!C<QComboBox>(ctl::kRetryCount)->isEnabled());

        QVERIFY(!C<QLabel>(ctl::kQuotaLink)->isEnabled());
        // The quota switch enables the link once; unchecking it afterwards leaves the link
        // enabled.
        C<QCheckBox>(ctl::kQuotaSwitch)->click();
        QVERIFY(C<QLabel>(ctl::kQuotaLink)->isEnabled());
        C<QCheckBox>(ctl::kQuotaSwitch)->click();
        QVERIFY(C<QLabel>(ctl::kQuotaLink)->isEnabled()); // unchecking changes nothing
    }

    // The wizard invitation and the wizard button swap whenever the window becomes disabled,
    // whether by setEnabled or by a modal dialog over it.
    void wizardInvitationFollowsEnabling()
    {
        QVERIFY(w->Control(ctl::kWizardInvitation)->isVisible());
        QVERIFY(w->Control(ctl::kWizardButton)->isHidden());
        w->setEnabled(false);
        QVERIFY(w->Control(ctl::kWizardButton)->isVisible());
        QVERIFY(w->Control(ctl::kWizardInvitation)->isHidden());
        w->setEnabled(true);
        QVERIFY(w->Control(ctl::kWizardInvitation)->isVisible());
        {
            // A modal dialog over the window counts as disabling it.
            QDialog modal(w.get());
            modal.setModal(true);
            modal.show();
            // A modal dialog's effect arrives through events, so the check is polled.
            QTRY_VERIFY(w->Control(ctl::kWizardButton)->isVisible());
            QVERIFY(w->Control(ctl::kWizardInvitation)->isHidden());
            modal.hide();
            QTRY_VERIFY(w->Control(ctl::kWizardInvitation)->isVisible());
        }

        // Three entries, one of them "All Device", give "(2) USB Modem selected.", so the "All
        // Device" entry is not counted.
        w->ApplyWizardOutcome(true, {QStringLiteral("COM3 USB Modem"), QStringLiteral("COM4 USB Modem"),
                                     QStringLiteral("All Device")},
                              QStringLiteral("COM3 USB Modem"));
        QCOMPARE(Label(ctl::kSelectedDeviceText), QStringLiteral("(2) USB Modem selected."));
        QVERIFY(w->Control(ctl::kStatusLine)->isHidden());
        QVERIFY(w->Control(ctl::kWizardButton)->isVisible());
        auto *devices = C<QComboBox>(ctl::kDeviceList);
        auto *mirror = C<QComboBox>(ctl::kRunDeviceMirror);
        // Choosing "All Device" puts the hidden mirror drop-down on its last item; choosing a
        // named device puts it on the same name.
        devices->setCurrentIndex(2); // "All Device"
        QCOMPARE(mirror->currentIndex(), mirror->count() - 1);
        devices->setCurrentIndex(1);
        QCOMPARE(mirror->currentText(), QStringLiteral("COM4 USB Modem"));
        w->setEnabled(false);
        w->setEnabled(true);
        QVERIFY(w->Control(ctl::kWizardButton)->isVisible()); // a device list keeps the button

        // A single device shows its name instead of a count.
        w->ApplyWizardOutcome(true, {QStringLiteral("COM5 USB Modem")}, QStringLiteral("COM5 USB Modem"));
        QCOMPARE(Label(ctl::kSelectedDeviceText), QStringLiteral("COM5 USB Modem"));
        // A failed wizard brings back the red status line and the invitation.
        w->ApplyWizardOutcome(false, {}, {});
        QCOMPARE(Label(ctl::kSelectedDeviceText), QStringLiteral("No USB Modem is selected."));
        QVERIFY(w->Control(ctl::kStatusLine)->isVisible());
        QVERIFY(w->Control(ctl::kWizardInvitation)->isVisible());
    }

    // Dashes, spaces, brackets and a ".00" tail are dropped and a leading plus is kept; a
    // fraction, a plus inside the number or letters are refused.
    void addNormalisesAndInsertsOnTop_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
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
        // A first number is typed so that the new number landing on top, or the list staying
        // unchanged after a refusal, can be checked against it.
        Type(QStringLiteral("1"));
        Type(typed);
        if (stored.isEmpty()) {
            QCOMPARE(Numbers(), QStringList{QStringLiteral("1")});
            // A refusal asks exactly one question, a "Message" box with the validity text.
            QCOMPARE(answers.asked.size(), 1);
            QCOMPARE(answers.asked[0].caption, QStringLiteral("Message"));
            QCOMPARE(answers.asked[0].text, QStringLiteral("Please enter a valid phone number."));
            QCOMPARE(C<QLineEdit>(ctl::kNumberEntry)->text(), typed); // kept for correction
        } else {
            QCOMPARE(Numbers(), (QStringList{stored, QStringLiteral("1")}));
            QVERIFY(answers.asked.isEmpty());
            QVERIFY(C<QLineEdit>(ctl::kNumberEntry)->text().isEmpty());
            QCOMPARE(Label(ctl::kTotalNumbers), QStringLiteral("Total Numbers : 2"));
        }
    }

    // Return in the entry adds the number with the composer's text as its message; an entry of
    // spaces does nothing and asks nothing.
    void enterInEntryAddsWithComposerMessage()
    {
        SetComposer(QStringLiteral("Hello"));
        auto *entry = C<QLineEdit>(ctl::kNumberEntry);
        for (const char *n : {"111", "222", "333"}) {
            entry->setText(QString::fromLatin1(n));
            QTest::keyClick(entry, Qt::Key_Return);
        }
        entry->setText(QStringLiteral("   "));
        QTest::keyClick(entry, Qt::Key_Return); // blank entry: nothing happens
        QVERIFY(answers.asked.isEmpty());
        // Each number goes on top, so the last one typed comes first.
        QCOMPARE(Numbers(), (QStringList{"333", "222", "111"}));
        QCOMPARE(Messages(), (QStringList{"Hello", "Hello", "Hello"}));
        QCOMPARE(w->AppliedMessage(), QStringLiteral("Hello"));
    }

    // Duplicates are allowed until the skip box is checked. Exclusion applies only once its box is
    // checked, and the numbers are set after the check.
    void duplicatesAndExclusion()
    {
        Type(QStringLiteral("111"));
        Type(QStringLiteral("111"));
        QCOMPARE(Numbers().size(), 2); // allowed while unchecked
        // From here the same number is refused with a message and counted as a skipped duplicate.
        C<QCheckBox>(ctl::kSkipDuplicates)->click();
        Type(QStringLiteral("111"));
        QCOMPARE(answers.Last(), QStringLiteral("Entered number already exists."));
        QCOMPARE(w->Counters().skippedDuplicates, 1u);

        Type(QStringLiteral("555"));
        QCOMPARE(Numbers().size(), 3); // exclusion rules off
        C<QCheckBox>(ctl::kUseExclusion)->click(); // loads the lists in force (none here)
        w->SetExclusionNumbers({QStringLiteral("555"), QStringLiteral("666"), QStringLiteral("111")});
        Type(QStringLiteral("666"));
        QCOMPARE(answers.Last(), QStringLiteral("Entered number is in exclusion list."));
        Type(QStringLiteral("111")); // duplicate and excluded: counts as skipped only
        // A number that is both a duplicate and excluded raises the duplicate count from 1 to 2
        // and leaves the excluded count at 1.
        QCOMPARE(w->Counters().skippedDuplicates, 2u);
        QCOMPARE(w->Counters().excludedNumbers, 1u);
        QCOMPARE(Numbers().size(), 3);
    }

    // Clear Selected and Clear All on an empty list, with no selection, by key and by
    // confirmation.
    void clearSelectedAndClearAll()
    {
        C<QPushButton>(ctl::kClearSelected)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        C<QPushButton>(ctl::kClearAll)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));

        SetComposer(QStringLiteral("Hi"));
        for (const char *n : {"4", "3", "2", "1"})
            Type(QString::fromLatin1(n));
        // Typing 4, 3, 2, 1 with each on top gives the order 1, 2, 3, 4.
        QCOMPARE(Numbers(), (QStringList{"1", "2", "3", "4"}));
        w->ListView()->selectionModel()->clearSelection();
        C<QPushButton>(ctl::kClearSelected)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please select a record from the current list to continue."));

        // Ctrl+A in the list selects every row.
        w->ListView()->setFocus();
        QTest::keyClick(w->ListView(), Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(w->ListView()->selectionModel()->selectedRows().size(), 4);

        Select({0, 2});
        // The spy is made before the click so the worker's end cannot be missed.
        QSignalSpy done(w.get(), &CZENQ_Bulk_SMSDlg::listWorkerFinished);
        C<QPushButton>(ctl::kClearSelected)->click();
        // Clear Selected runs on a worker: the window is busy and disabled until
        // listWorkerFinished, then enabled again.
        QVERIFY(w->IsBusy());
        QVERIFY(!w->isEnabled());
        QVERIFY(done.wait(20000));
        QVERIFY(w->isEnabled());
        // Rows 0 and 2, numbers 1 and 3, are gone, which leaves 2 and 4.
        QCOMPARE(Numbers(), (QStringList{"2", "4"}));
        QCOMPARE(Label(ctl::kTotalNumbers), QStringLiteral("Total Numbers : 2"));

        // The Delete key in the list does the same.
        Select({1});
        w->ListView()->setFocus();
        // Delete with row 1 selected removes number 4.
        QTest::keyClick(w->ListView(), Qt::Key_Delete);
        WaitIdle();
        QCOMPARE(Numbers(), QStringList{"2"});

        // The first Clear All is answered No; the question is a warning that defaults to No, and
        // the list and the applied message stay.
        answers.script = {EMsg_Answer::No};
        C<QPushButton>(ctl::kClearAll)->click();
        const CMessage_Request &q = answers.asked.last();
        QCOMPARE(q.caption, QStringLiteral("Confirm"));
        QCOMPARE(q.icon, EMsg_Icon::Warning);
        QCOMPARE(q.buttons, EMsg_Buttons::YesNo);
        QCOMPARE(q.text, QStringLiteral("This option will clear the entire list contents. Are you sure "
                                        "you want to continue clearing the entire list?"));
        QCOMPARE(Numbers().size(), 1);
        QCOMPARE(w->AppliedMessage(), QStringLiteral("Hi"));
        // With the script used up, the second Clear All goes ahead and empties the list.
        C<QPushButton>(ctl::kClearAll)->click();
        QCOMPARE(Numbers().size(), 0);
        QCOMPARE(Label(ctl::kTotalNumbers), QStringLiteral("Total Numbers : 0"));
        QVERIFY(w->AppliedMessage().isEmpty()); // an empty list forgets the applied message
    }

    // Rows before applying, top first: 1 with "file", 2 with "old", 3 with "", and row 1 selected.
    // All rows gives New three times, selected rows changes only row 1, and blank rows changes
    // only row 2.
    void applyModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("question");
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
        // The composer is still empty here, so number 3 gets a blank message.
        Type(QStringLiteral("3"));
        SetComposer(QStringLiteral("old"));
        Type(QStringLiteral("2"));
        SetComposer(QStringLiteral("file"));
        Type(QStringLiteral("1"));
        SetComposer(QStringLiteral("New"));
        Select({1});
        answers.asked.clear();
        // Each mode is chosen inside the dialog and accepted; the confirmation that follows is
        // answered by the default of the scripted answers.
        RunDialogsWith<CApply_Message_Dlg>([mode](CApply_Message_Dlg &d) {
            QCOMPARE(d.Mode(), EApply_Mode::AllRows); // the first choice is preselected
            d.SetMode(EApply_Mode(mode));
            d.accept();
        });
        C<QPushButton>(ctl::kApplyMessage)->click();
        QCOMPARE(Messages(), expected);
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].text, question);
        QCOMPARE(answers.asked[0].caption, QStringLiteral("Confirm"));
        QCOMPARE(answers.asked[0].icon, EMsg_Icon::Warning);
        QCOMPARE(w->AppliedMessage(), QStringLiteral("New"));
        QVERIFY(w->ListView()->selectionModel()->isRowSelected(1, {})); // selection kept
    }

    // Apply refuses an empty list and an empty composer. Inside the dialog it refuses selected
    // rows without a selection and stays open after a No, and it reports when no message is blank.
    void applyRefusals()
    {
        C<QPushButton>(ctl::kApplyMessage)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        Type(QStringLiteral("1"));
        C<QPushButton>(ctl::kApplyMessage)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please enter some text message."));

        SetComposer(QStringLiteral("New"));
        Type(QStringLiteral("2")); // every row now has a message? no: row "1" is blank
        // The list is now 2 with "New" and 1 with a blank message, and nothing is selected.
        w->ListView()->selectionModel()->clearSelection();
        int runs = 0;
        RunDialogsWith<CApply_Message_Dlg>([&](CApply_Message_Dlg &d) {
            ++runs;
            d.SetMode(EApply_Mode::SelectedRows);
            d.accept();
            QVERIFY(d.result() != QDialog::Accepted); // stays open
            QCOMPARE(answers.Last(), QStringLiteral("Please select a record from the current list to continue."));
            d.SetMode(EApply_Mode::AllRows);
            answers.script = {EMsg_Answer::No};
            d.accept(); // No: stays open, nothing changes
            // Rejecting after the No closes the dialog without any change.
            d.reject();
        });
        C<QPushButton>(ctl::kApplyMessage)->click();
        // The refusals were handled inside one opening of the dialog.
        QCOMPARE(runs, 1);
        QCOMPARE(Messages(), (QStringList{"New", ""}));

        // With a row selected the All mode still changes every row, and afterwards no blank row is
        // left for the Blank mode.
        Select({1});
        RunDialogsWith<CApply_Message_Dlg>([](CApply_Message_Dlg &d) {
            d.SetMode(EApply_Mode::AllRows);
            d.accept();
        });
        C<QPushButton>(ctl::kApplyMessage)->click();
        QCOMPARE(Messages(), (QStringList{"New", "New"}));
        RunDialogsWith<CApply_Message_Dlg>([&](CApply_Message_Dlg &d) {
            d.SetMode(EApply_Mode::BlankRows);
            d.accept();
            QCOMPARE(answers.Last(), QStringLiteral("There is no blank message in the current list."));
            d.reject();
        });
        C<QPushButton>(ctl::kApplyMessage)->click();
    }

    // Update Selected opens with the selected numbers in list order and an empty message. It
    // refuses an empty message, then writes the typed message to the selected rows only.
    void updateSelectedMessages()
    {
        C<QPushButton>(ctl::kUpdateSelected)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        SetComposer(QStringLiteral("composer"));
        for (const char *n : {"4", "3", "2", "1"})
            Type(QString::fromLatin1(n));
        w->ListView()->selectionModel()->clearSelection();
        C<QPushButton>(ctl::kUpdateSelected)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please select a record from the current list to continue."));

        // Rows 3 and 1 of the list 1, 2, 3, 4 hold numbers 4 and 2.
        Select({3, 1});
        RunDialogsWith<CUpdate_Selected_Dlg>([&](CUpdate_Selected_Dlg &d) {
            QTRY_VERIFY(!d.IsFilling());
            QCOMPARE(d.SelectedNumbers(), (QStringList{"2", "4"})); // list order
            QCOMPARE(d.TotalText(), QStringLiteral("Total Selected Numbers : 2"));
            QCOMPARE(d.CounterText(), QStringLiteral("0 Characters"));
            QVERIFY(d.MessageEdit()->Text().isEmpty()); // the composer is not copied
            d.accept();
            // An empty message is refused and the dialog stays open for the next accept.
            QCOMPARE(answers.Last(), QStringLiteral("Please enter some text message."));
            d.MessageEdit()->SetText(QStringLiteral("updated"));
            // "updated" is 7 units long.
            QCOMPARE(d.CounterText(), QStringLiteral("7 Characters"));
            d.accept();
        });
        C<QPushButton>(ctl::kUpdateSelected)->click();
        QCOMPARE(answers.asked.last().text,
                 QStringLiteral("This action will copy the above message to the selected numbers in the "
                                "list. The messages of rest of the numbers remain unchanged.\n\nAre you "
                                "sure you want to continue?"));
        // Rows 1 and 3 change; the composer and the applied message keep "composer".
        QCOMPARE(Messages(), (QStringList{"composer", "updated", "composer", "updated"}));
        QCOMPARE(w->ComposerText(), QStringLiteral("composer"));
        QCOMPARE(w->AppliedMessage(), QStringLiteral("composer"));
    }

    // The close box of a dialog whose rows are being written must not end it: the
    // worker reports back to the dialog when it is done.
    void dialogsStayOpenWhileTheirWorkerRuns()
    {
        // Two rows with "New", then the composer changed to "Other" for the Apply step.
        SetComposer(QStringLiteral("New"));
        Type(QStringLiteral("1"));
        Type(QStringLiteral("2"));
        SetComposer(QStringLiteral("Other"));
        RunDialogsWith<CApply_Message_Dlg>([](CApply_Message_Dlg &d) {
            d.show();
            // Accept hands the rows to the worker and disables the dialog; close is then refused
            // and the dialog stays visible until the worker reports back.
            d.accept();
            QVERIFY(!d.isEnabled());
            d.close();
            QVERIFY(d.isVisible());
        });
        C<QPushButton>(ctl::kApplyMessage)->click();
        WaitIdle();
        QCOMPARE(Messages(), (QStringList{"Other", "Other"}));
        QCOMPARE(w->AppliedMessage(), QStringLiteral("Other"));

        answers.script = {EMsg_Answer::No}; // append
        // The paste dialog takes the same path once its append question is answered.
        RunDialogsWith<CPaste_Numbers_Dlg>([](CPaste_Numbers_Dlg &d) {
            d.show();
            d.Edit()->setPlainText(QStringLiteral("333"));
            d.accept();
            QVERIFY(!d.isEnabled());
            d.close();
            QVERIFY(d.isVisible());
        });
        C<QPushButton>(ctl::kPasteNumbers)->click();
        WaitIdle();
        // The pasted number goes on top of the two earlier ones.
        QCOMPARE(Numbers(), (QStringList{"333", "2", "1"}));

        // The third worker dialog, Update Selected, on row 1.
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
        C<QPushButton>(ctl::kUpdateSelected)->click();
        WaitIdle();
        QCOMPARE(Messages(), (QStringList{"Other", "updated", "Other"}));
    }

    // "Apply to Selected Numbers" pressed while the selected numbers are still being
    // read: the rows are replaced only once that reading is over.
    void updateSelectedWaitsForItsNumbers()
    {
        // The gate holds the dialog's reading of its numbers until the opener thread releases it
        // 200 ms later, while accept has already been called.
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
        // Records whether the reading had ended when the rows were written; true shows that accept
        // waited for it.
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
        // Accept is called while the reading is still blocked on the gate.
        d.accept();
        opener.join();
        QCOMPARE(applied, 1);
        // The rows were written exactly once, and only after the numbers had been read.
        QVERIFY(collectedAtApply);
        QTRY_VERIFY(!d.IsFilling());
        QCOMPARE(d.SelectedNumbers(), QStringList{QStringLiteral("1")});
    }

    // The SMS a text costs, beside the counter, as the planner cuts it with the
    // Unicode switch as it stands; the counter keeps its own text.
    void smsCountFollowsTextAndUnicode_data()
    {
        // The SMS label is compared with the counter's own text on the same input.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unicode");
        QTest::addColumn<QString>("sms");
        QTest::newRow("empty") << QString() << false << QStringLiteral("1 SMS");
        QTest::newRow("160 standard") << QString(160, u'a') << false << QStringLiteral("1 SMS");
        QTest::newRow("161 standard") << QString(161, u'a') << false << QStringLiteral("2 SMS");
        // 159 letters plus the euro sign go past one standard SMS, as the case's name says: the
        // sign takes an escape pair.
        QTest::newRow("escape pair over the edge") << QString(159, u'a') + QStringLiteral("€") << false
                                                   << QStringLiteral("2 SMS");
        // With Unicode on, 71 units already need two SMS.
        QTest::newRow("71 with Unicode") << QString(71, u'a') << true << QStringLiteral("2 SMS");
        // 79 + 1 + 80 = 160 fits one SMS, while the counter, which counts a break as CR LF, shows
        // 161.
        QTest::newRow("line breaks count once") << QString(79, u'a') + QStringLiteral("\n") + QString(80, u'a')
                                                << false << QStringLiteral("1 SMS");
    }
    void smsCountFollowsTextAndUnicode()
    {
        QFETCH(QString, text);
        QFETCH(bool, unicode);
        QFETCH(QString, sms);
        // The switch is set before the text, so the first label already reflects it.
        if (unicode)
            C<QCheckBox>(ctl::kUnicodeSwitch)->click();
        SetComposer(text);
        QCOMPARE(Label(ctl::kSmsCount), sms);
        // The counter is compared with the composer's own Count, whatever the SMS label says.
        QCOMPARE(Label(ctl::kCharacterCounter),
                 QStringLiteral("%1 Characters").arg(C<CLimited_Text_Edit>(ctl::kComposer)->Count()));
        if (unicode) { // and back: the label follows the switch alone
            C<QCheckBox>(ctl::kUnicodeSwitch)->click();
            QCOMPARE(Label(ctl::kSmsCount), QStringLiteral("1 SMS"));
        }
    }

    // A netbook screen (1024x600, less a title bar): every window of the sending
    // road opens inside it, buttons included.
    void windowsFitANetbookScreen_data()
    {
        // One row for each window, by index into the switch below.
        QTest::addColumn<int>("window");
        const char *names[] = {"quota",          "sent items",      "exclusion wizard", "templates",
                               "update template", "select sheet",   "personalised import", "example",
                               "error report",   "export options",  "status choice",    "reading progress",
                               "paste numbers",  "row editor",      "update selected"};
        for (int i = 0; i < int(std::size(names)); ++i)
            QTest::newRow(names[i]) << i;
    }
    void windowsFitANetbookScreen()
    {
        QFETCH(int, window);
        // The screen is 600 high less 40 for a title bar, which gives 560.
        const QSize screen(1024, 600 - 40);
        const CData_Paths paths = AppPaths();
        std::unique_ptr<QWidget> dialog;
        // Each window is built with empty or trivial callbacks, since only its size is checked.
        switch (window) {
        case 0: dialog = std::make_unique<CQuota_Dlg>(nullptr, std::vector<CDevice_Record>(), CQuota_Table(), 10); break;
        case 1: dialog = std::make_unique<CSent_Items>(nullptr, CSent_Items::CContext{paths.sentItems, {}, {}, {}}); break;
        case 2: dialog = std::make_unique<CExclusion_Wizard>(nullptr, CExclusion_Wizard::CContext{paths, {}, {}, {}}); break;
        case 3: dialog = std::make_unique<CViewTemplates>(nullptr, CViewTemplates::CContext{paths.templates, {}, {}, {}}); break;
        case 4: dialog = std::make_unique<CUpdateTemp>(nullptr, QStringList{QStringLiteral("x")}); break;
        case 5:
            dialog = std::make_unique<CSelect_Sheet_Dlg>(nullptr, QStringLiteral("XML"), QStringList{QStringLiteral("Sheet1")},
                                                         [](int, QStringList &) { return CResult{}; });
            break;
        case 6:
            dialog = std::make_unique<CDynamic_Import_Wizard>(nullptr, CDynamic_Import_Wizard::CSettings{},
                                                              [](auto, auto) {}, [](QWidget *) { return QString(); });
            break;
        case 7: dialog = std::make_unique<CPersonalised_Example_Dlg>(nullptr); break;
        case 8: dialog = std::make_unique<CError_Report_Dlg>(nullptr, QString(200, u'x'), QStringLiteral("/tmp/x")); break;
        case 9:
            dialog = std::make_unique<CExport_Option>(nullptr, EExport_Status::All,
                                                      [](const CExport_Filter &) { return true; });
            break;
        case 10:
            dialog = std::make_unique<CStatus_Export_Opt>(nullptr, CStatus_Export_Opt::EForm::SentItems,
                                                          [](EExport_Status) { return true; });
            break;
        case 11: dialog = std::make_unique<CDynamic_Progress_Dlg>(nullptr); break;
        case 12:
            dialog = std::make_unique<CPaste_Numbers_Dlg>(nullptr, [](const QString &, std::function<void()> done) { done(); });
            break;
        case 13:
            dialog = std::make_unique<CRow_Editor_Dlg>(nullptr, 0, QStringLiteral("1"), QString(),
                                                       [](const QString &, const QString &) { return QString(); });
            break;
        case 14:
            dialog = std::make_unique<CUpdate_Selected_Dlg>(
                nullptr, CUpdate_Selected_Dlg::CContext{[] { return QStringList(); },
                                                        [](const QString &, std::function<void()> done) { done(); }});
            break;
        default: break;
        }
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // The minimum size hint is included, so a window whose layout cannot shrink to its frame
        // size still fails.
        const QSize shown = dialog->frameGeometry().size().expandedTo(dialog->minimumSizeHint());
        QVERIFY2(shown.width() <= screen.width() && shown.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(shown.width()).arg(shown.height())));
    }

    // The personalised import's reading window: a busy bar until the sheet's size is
    // known, then the share read.
    void readingProgressMovesWhileItWorks()
    {
        CDynamic_Progress_Dlg progress(nullptr);
        auto *bar = progress.Bar();
        QCOMPARE(bar->maximum(), 0); // busy: the style animates it
        // Once the total is known the bar leaves its busy mode for a range of 1000.
        progress.SetTotal(8);
        progress.SetCount(2);
        progress.Refresh();
        QCOMPARE(bar->maximum(), 1000);
        // 2 of 8 is a quarter of 1000, which is 250.
        QCOMPARE(bar->value(), 250);
        QCOMPARE(progress.CountText(), QStringLiteral("Currently Reading : 2 / 8 Records"));
    }

    void pasteDialogOrderAndSummary()
    {
        // 999 is typed before the composer holds "Hi", so it stays the bottom row.
        Type(QStringLiteral("999"));
        SetComposer(QStringLiteral("Hi"));
        // A pending typed number stops the command.
        C<QLineEdit>(ctl::kNumberEntry)->setText(QStringLiteral("123"));
        // A number left in the entry stops Paste before any question.
        C<QPushButton>(ctl::kPasteNumbers)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please insert entered number to the list."));
        C<QLineEdit>(ctl::kNumberEntry)->clear();

        answers.asked.clear();
        answers.script = {EMsg_Answer::No}; // append
        RunDialogsWith<CPaste_Numbers_Dlg>([](CPaste_Numbers_Dlg &d) {
            // The dialog opens showing one row.
            QCOMPARE(d.RowsText(), QStringLiteral("Total Rows : 1"));
            d.accept();
            // Accepting at this point leaves the dialog open and shows "No item to insert in
            // list.".
            QCOMPARE(d.result(), int(QDialog::Rejected));
            d.Edit()->setPlainText(QStringLiteral("111\n222\n")); // a copied block ends with a break
            QCOMPARE(d.RowsText(), QStringLiteral("Total Rows : 2"));
            // A tab and a blank line still give three rows.
            d.Edit()->setPlainText(QStringLiteral("111\t222\n\n333"));
            QCOMPARE(d.RowsText(), QStringLiteral("Total Rows : 3"));
            d.accept();
        });
        C<QPushButton>(ctl::kPasteNumbers)->click();
        // The first question has Yes, No and Cancel and the caption "Information"; No appends.
        QCOMPARE(answers.asked[0].caption, QStringLiteral("Information"));
        QCOMPARE(answers.asked[0].buttons, EMsg_Buttons::YesNoCancel);
        // The second request is the refusal from the first accept inside the dialog.
        QCOMPARE(answers.asked[1].text, QStringLiteral("No item to insert in list."));
        QCOMPARE(answers.asked.size(), 2); // something was added: no summary
        QCOMPARE(Numbers(), (QStringList{"111", "222", "333", "999"}));
        QCOMPARE(Messages().first(), QStringLiteral("Hi"));
        QCOMPARE(Label(ctl::kTotalNumbers), QStringLiteral("Total Numbers : 4"));

        // Everything refused: the summary tells why.
        C<QCheckBox>(ctl::kSkipDuplicates)->click();
        answers.asked.clear();
        answers.script = {EMsg_Answer::No};
        RunDialogsWith<CPaste_Numbers_Dlg>([](CPaste_Numbers_Dlg &d) {
            d.Edit()->setPlainText(QStringLiteral("111\nabc\n222"));
            d.accept();
        });
        C<QPushButton>(ctl::kPasteNumbers)->click();
        QCOMPARE(answers.asked.size(), 2);
        QCOMPARE(answers.asked[1].caption, QStringLiteral("Message"));
        // When nothing is added, the summary is ImportOutcomeText for the main window with these
        // counts, and it opens with the "No contacts" line.
        QCOMPARE(answers.asked[1].text, ImportOutcomeText(EImport_Owner::MainWindow, {3, 2, 2, 0}));
        QVERIFY(answers.asked[1].text.startsWith(QStringLiteral("\nNo contacts have been imported to the list.")));

        // Cancel stops; Yes replaces.
        answers.script = {EMsg_Answer::Cancel};
        // Counts the openings, to show that Cancel ends the command before the dialog opens.
        int opened = 0;
        RunDialogsWith<CPaste_Numbers_Dlg>([&](CPaste_Numbers_Dlg &d) {
            ++opened;
            d.Edit()->setPlainText(QStringLiteral("777"));
            d.accept();
        });
        C<QPushButton>(ctl::kPasteNumbers)->click();
        QCOMPARE(opened, 0);
        answers.script = {EMsg_Answer::Yes};
        // Yes opens the dialog and replaces the whole list with what is pasted.
        C<QPushButton>(ctl::kPasteNumbers)->click();
        QCOMPARE(opened, 1);
        QCOMPARE(Numbers(), QStringList{"777"});
    }

    // The row editor refuses a duplicate, an excluded number, an invalid number and an empty one,
    // but accepts the row's own number.
    void rowEditorChecks()
    {
        for (const char *n : {"333", "222", "111"})
            Type(QString::fromLatin1(n));
        // With the skip box checked, a number already in the list is refused in the editor too.
        C<QCheckBox>(ctl::kSkipDuplicates)->click();
        C<QCheckBox>(ctl::kUseExclusion)->click(); // loads the lists in force (none here)
        w->SetExclusionNumbers({QStringLiteral("555")});
        Select({0});
        QStringList refusals;
        RunDialogsWith<CRow_Editor_Dlg>([&](CRow_Editor_Dlg &d) {
            QCOMPARE(d.Row(), 0);
            QCOMPARE(d.Number(), QStringLiteral("111"));
            // Each refusal leaves the dialog open (Rejected so far) and the message is collected
            // for the comparison below.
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
        // Return in the list opens the editor for the current row.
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
        // A double click opens the same editor.
        emit w->ListView()->doubleClicked(w->Model()->index(0, 0));
        // " 444" keeps its leading space, unlike the entry's normalising.
        QCOMPARE(Numbers(), (QStringList{" 444", "222", "333"}));
        QCOMPARE(Messages().first(), QStringLiteral("edited"));
        // The list's number lookup follows the edit: the new number is found and the old one is
        // gone.
        QVERIFY(w->Model()->List().ContainsNumber(QStringLiteral(" 444")));
        QVERIFY(!w->Model()->List().ContainsNumber(QStringLiteral("111")));
    }

    // The counter counts a line break as 2. Tab types a character, and the limit of 1600 holds for
    // typing, for the Unicode switch and for a paste in the middle of the text.
    void composerCounterAndLimit()
    {
        auto *composer = C<CLimited_Text_Edit>(ctl::kComposer);
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("ab"));
        QTest::keyClick(composer, Qt::Key_Return);
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("4 Characters")); // CR LF counts 2
        // Tab inserts a tab character and the focus stays in the composer.
        QTest::keyClick(composer, Qt::Key_Tab);
        QVERIFY(composer->hasFocus());
        QCOMPARE(w->ComposerText(), QStringLiteral("ab\r\n\t"));
        // 1599 units, then "yz" typed: only "y" fits, giving 1600.
        composer->SetText(QString(1599, QLatin1Char('x')));
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("1599 Characters"));
        composer->moveCursor(QTextCursor::End);
        QTest::keyClicks(composer, QStringLiteral("yz"));
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("1600 Characters"));
        QVERIFY(composer->toPlainText().endsWith(QLatin1Char('y')));
        // The Unicode switch changes what an SMS holds, not the counter.
        C<QCheckBox>(ctl::kUnicodeSwitch)->click();
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("1600 Characters"));
        // A large paste in the middle is cut to what fits, before the caret.
        composer->SetText(QStringLiteral("head\ntail"));
        // The caret goes after "head\n", the 5th position.
        QTextCursor caret = composer->textCursor();
        caret.setPosition(5);
        composer->setTextCursor(caret);
        // "head" 4 + CR LF 2 + "tail" 4 = 10 units, so 1590 of the 5000 p's stay; the excess is
        // taken from just before the caret, which leaves "tail" whole.
        composer->insertPlainText(QString(5000, QLatin1Char('p')));
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("1600 Characters"));
        QVERIFY(composer->toPlainText().startsWith(QStringLiteral("head\np")));
        QVERIFY(composer->toPlainText().endsWith(QStringLiteral("ptail")));
        // A character outside the BMP counts 2.
        composer->SetText(QString::fromUtf8("\xF0\x9F\x98\x80"));
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("2 Characters"));
        // Typing in the number entry does not count.
        QTest::keyClicks(C<QLineEdit>(ctl::kNumberEntry), QStringLiteral("123"));
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("2 Characters"));
    }

    // Reset asks an information question that defaults to No; a Yes clears the list, the composer,
    // the entry and every option.
    void resetClearsEverything()
    {
        SetComposer(QStringLiteral("Hi"));
        Type(QStringLiteral("1"));
        for (int id : {ctl::kQuotaSwitch, ctl::kSaveSentItems, ctl::kUseExclusion, ctl::kUnicodeSwitch, ctl::kSaveTemplates, ctl::kSkipDuplicates, ctl::kDelayedDelivery, ctl::kRetry, ctl::kRequestReports})
            C<QCheckBox>(id)->click();
        C<QComboBox>(ctl::kMessageType)->setCurrentIndex(0);
        C<QLineEdit>(ctl::kNumberEntry)->setText(QStringLiteral("55"));
        // The first Reset is answered No and the list keeps its row.
        answers.script = {EMsg_Answer::No};
        C<QPushButton>(ctl::kReset)->click();
        QCOMPARE(answers.asked.last().text, QStringLiteral("Are you sure you want to continue to reset?"));
        QCOMPARE(answers.asked.last().icon, EMsg_Icon::Information);
        QCOMPARE(Numbers().size(), 1);
        C<QPushButton>(ctl::kReset)->click();
        QCOMPARE(Numbers().size(), 0);
        QVERIFY(w->ComposerText().isEmpty());
        QVERIFY(w->AppliedMessage().isEmpty());
        QVERIFY(C<QLineEdit>(ctl::kNumberEntry)->text().isEmpty());
        QCOMPARE(Label(ctl::kCharacterCounter), QStringLiteral("0 Characters"));
        // Reset puts the message type back on index 1, the initial "Standard SMS".
        QCOMPARE(C<QComboBox>(ctl::kMessageType)->currentIndex(), 1);
        // This list also covers hidden boxes that the test never clicked.
        for (int id : {ctl::kQuotaSwitch, ctl::kSaveSentItems, ctl::kUseExclusion, ctl::kUnicodeSwitch, ctl::kSaveTemplates, ctl::kSkipDuplicates, ctl::kDelayedDelivery, ctl::kRetry, ctl::kSaveCampaign, ctl::kClearAfterSending, ctl::kRequestReports})
            QVERIFY2(!C<QCheckBox>(id)->isChecked(), qPrintable(QString::number(id)));
        for (int id : {ctl::kPauseLength, ctl::kPauseCount, ctl::kRetryCount}) {
            QCOMPARE(C<QComboBox>(id)->currentIndex(), -1);
            QVERIFY(!C<QComboBox>(id)->isEnabled());
        }
        QCOMPARE(Label(ctl::kTotalNumbers), QStringLiteral("Total Numbers : 0"));
    }

    void exitAsksAndEscapeIsIgnored()
    {
        // Escape on the window, in the entry and in the composer neither closes the window nor
        // asks anything.
        QSignalSpy exits(w.get(), &CZENQ_Bulk_SMSDlg::exitConfirmed);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QTest::keyClick(C<QLineEdit>(ctl::kNumberEntry), Qt::Key_Escape);
        QTest::keyClick(C<CLimited_Text_Edit>(ctl::kComposer), Qt::Key_Escape);
        QVERIFY(w->isVisible());
        QVERIFY(answers.asked.isEmpty());

        answers.script = {EMsg_Answer::No};
        C<QPushButton>(ctl::kExit)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Do you want to exit from ZENQ Doro RUV Software?"));
        QCOMPARE(answers.asked.last().caption, QStringLiteral("Confirm"));
        QCOMPARE(exits.size(), 0);
        answers.script = {EMsg_Answer::No};
        w->close(); // the close box asks the same
        QVERIFY(w->isVisible());
        QCOMPARE(answers.asked.size(), 2);
        // With the script used up, the confirmation goes ahead and exitConfirmed is emitted once.
        C<QPushButton>(ctl::kExit)->click();
        QCOMPARE(exits.size(), 1);
    }

    void screenFitScrollsOnSmallScreens()
    {
        // A large area gives exactly the design size and no vertical scroll bar.
        w->FitToScreen(QRect(0, 0, 1920, 1040));
        const QSize design = w->DesignSize();
        QCOMPARE(w->size(), design);
        auto *scroll = w->findChild<QScrollArea *>();
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
        // A small area bounds the window, and both scroll bars appear.
        w->FitToScreen(QRect(0, 0, 800, 500));
        QVERIFY(w->width() <= 800 && w->height() <= 500);
        QTRY_VERIFY(scroll->verticalScrollBar()->isVisible());
        QVERIFY(scroll->horizontalScrollBar()->isVisible());
        // The scrolled contents stay at least the design size in both directions.
        QCOMPARE(scroll->widget()->size().expandedTo(design), scroll->widget()->size());
    }

    void helpAboutSupport()
    {
        CUrl_Catcher catcher;
        // The file scheme is caught so that the manual is not really opened.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        C<QPushButton>(ctl::kHelpManual)->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(catcher.urls.size(), 1);
        // Only the file's name is checked, not its folder.
        QVERIFY(catcher.urls[0].toLocalFile().endsWith(QStringLiteral("README.md")));
        C<QPushButton>(ctl::kAboutUs)->click();
        QCOMPARE(answers.asked.last().caption, QStringLiteral("About Us"));
        // About and Support go through the message box, so the scripted answers see their captions
        // and text.
        QVERIFY(answers.Last().startsWith(QStringLiteral("ZENQ Doro RUV for USB Modems\nVersion ")));
        C<QPushButton>(ctl::kSupport)->click();
        QCOMPARE(answers.asked.last().caption, QStringLiteral("Support"));
    }

    // The commands that open the windows of other areas ask nothing and leave the list as it was.
    void areaCommandsAskNothing()
    {
        C<QPushButton>(ctl::kExport)->click();
        QCOMPARE(answers.Last(), QStringLiteral("Current list is empty."));
        answers.asked.clear();
        Type(QStringLiteral("1"));
        // These commands open their windows through the dialog runner, which rejects them in these
        // tests.
        for (int id : {ctl::kSentItems, ctl::kViewTemplates, ctl::kExclusionWizard, ctl::kWizardButton})
            C<QPushButton>(id)->click();
        // Space on the focused invitation acts like a click.
        QTest::keyClick(w->Control(ctl::kWizardInvitation), Qt::Key_Space);
        QVERIFY(answers.asked.isEmpty());
        // The list keeps its row and the window is enabled again afterwards.
        QCOMPARE(Numbers(), QStringList{QStringLiteral("1")});
        QVERIFY(w->isEnabled());
    }

    // Export writes the rows with the chosen type's extension and offers to open the file.
    void exportWritesTheList()
    {
        QTemporaryDir dir;
        Type(QStringLiteral("0123"));
        // The save hook returns a name with no extension, and export adds ".xlsx" for the chosen
        // format.
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &) {
            return CExport_Save_Choice{dir.filePath(QStringLiteral("list")), EExport_Format::Xlsx};
        });
        QList<QUrl> opened;
        // The opener hook records the file instead of opening it.
        CFile_Opener::SetHook([&](const QUrl &url) {
            opened << url;
            return true;
        });
        QString notice;
        // The export notice is a dialog, accepted here after its text is kept.
        RunDialogsWith<COpen_Export_Log>([&](COpen_Export_Log &d) {
            notice = d.Message();
            d.accept();
        });
        C<QPushButton>(ctl::kExport)->click();
        // Export runs in the background, so the opened file is polled for.
        QTRY_VERIFY_WITH_TIMEOUT(!opened.isEmpty(), 20000);
        QCOMPARE(notice, QStringLiteral("Phone Number and Message List has been exported successfully."));
        // The path opened is the saved file with its extension.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(QStringLiteral("list.xlsx")))});
        QVERIFY(w->isEnabled());
        CExport_Save_Dialog::SetHook({});
        CFile_Opener::SetHook({});
    }

    void sendOptionsCapturedOnce()
    {
        // CaptureSendOptions returns a value copy of the settings, taken before any change.
        CSend_Options o = w->CaptureSendOptions();
        QVERIFY(!o.format.flash && !o.format.unicode && !o.PausesOn());
        QCOMPARE(o.retries, 0);
        QVERIFY(o.devices.empty());
        C<QComboBox>(ctl::kMessageType)->setCurrentIndex(0); // "Notification"
        for (int id : {ctl::kUnicodeSwitch, ctl::kDelayedDelivery, ctl::kRetry, ctl::kSkipDuplicates,
                       ctl::kUseExclusion, ctl::kSaveSentItems, ctl::kSaveTemplates, ctl::kQuotaSwitch})
            C<QCheckBox>(id)->click();
        // The earlier capture does not follow later clicks.
        QVERIFY(!o.requestReports);
        C<QCheckBox>(ctl::kRequestReports)->click();
        // Retry count index 2 means 3 retries.
        C<QComboBox>(ctl::kRetryCount)->setCurrentIndex(2);
        o = w->CaptureSendOptions();
        QVERIFY(o.format.flash && o.format.unicode);
        QCOMPARE(o.pauseEvery, 15);          // the defaults on checking
        QCOMPARE(o.pauseLengthMs, 120000);   // " 2  Minutes"
        QCOMPARE(o.retries, 3);
        QVERIFY(o.skipDuplicates && o.useExclusion && o.saveSentItems && o.saveTemplates && o.quotaMode);
        QVERIFY(o.requestReports);
        // The drop-downs show the shared tables' captions.
        QCOMPARE(C<QComboBox>(ctl::kPauseLength)->itemText(31), QString::fromLatin1(kPauseLengthChoices[31].text));
        // The last length entry, index 31, is 12 hours: 12 × 3600 × 1000 = 43,200,000 ms.
        C<QComboBox>(ctl::kPauseLength)->setCurrentIndex(31);
        QCOMPARE(w->CaptureSendOptions().pauseLengthMs, 12 * 3600 * 1000);
    }

    void rowEditorKeepsALongMessage()
    {
        // A 2000-unit message is put into the model directly, past the composer's 1600.
        const QString longMessage = QString(2000, QLatin1Char('m'));
        w->Model()->InsertRow(0, {QStringLiteral("111"), longMessage});
        Select({0});
        RunDialogsWith<CRow_Editor_Dlg>([](CRow_Editor_Dlg &d) {
            QCOMPARE(d.CounterText(), QStringLiteral("2000 Characters"));
            d.MessageEdit()->moveCursor(QTextCursor::End);
            QTest::keyClicks(d.MessageEdit(), QStringLiteral("x")); // typing may not make it longer
            QCOMPARE(d.CounterText(), QStringLiteral("2000 Characters"));
            d.accept();
        });
        // Accepting unchanged writes the long message back whole.
        QTest::keyClick(w->ListView(), Qt::Key_Return);
        QCOMPARE(Messages(), QStringList{longMessage});
    }

    void hiddenListsHaveHeaders()
    {
        // The hidden exclusion and template views still have models with one named column.
        QCOMPARE(C<QTableView>(ctl::kExclusionView)->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Exclusion Number"));
        QCOMPARE(C<QTableView>(ctl::kTemplateView)->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("Template"));
    }

    void listNeverScrollsSideways()
    {
        // 300-unit messages make the list wider than its view.
        SetComposer(QString(300, QLatin1Char('w')));
        w->FillDemoRows(50);
        auto *view = w->ListView();
        auto *sideways = view->horizontalScrollBar();
        QTRY_VERIFY(sideways->maximum() > 0);
        view->setFocus();
        // The current cell is in the message column, where keys might scroll sideways.
        view->setCurrentIndex(w->Model()->index(3, 1));
        QCOMPARE(sideways->value(), 0);
        // End, Right and Ctrl+End each leave the horizontal bar at 0.
        for (auto [key, mods] : {std::pair{Qt::Key_End, Qt::NoModifier}, {Qt::Key_Right, Qt::NoModifier},
                                 {Qt::Key_End, Qt::ControlModifier}}) {
            QTest::keyClick(view, key, mods);
            QCOMPARE(sideways->value(), 0);
        }
        QVERIFY(view->verticalScrollBar()->value() > 0); // still scrolls up and down
    }

    void windowActiveAfterWorkerDialog()
    {
        // After a worker dialog closes, the main window becomes active again.
        for (const char *n : {"2", "1"})
            Type(QString::fromLatin1(n));
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        Select({0});
        RunDialogsWith<CUpdate_Selected_Dlg>([](CUpdate_Selected_Dlg &d) {
            d.show();
            d.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&d));
            QTRY_VERIFY(!d.IsFilling());
            d.MessageEdit()->SetText(QStringLiteral("updated"));
            d.accept();
        });
        C<QPushButton>(ctl::kUpdateSelected)->click();
        // Activation arrives through events, so it is polled.
        QTRY_VERIFY(w->isActiveWindow());
    }

    void fitKeepsTheWholeWindowInside()
    {
        // A window at 600,400 on a 1024x560 area is moved back until its whole frame is inside.
        const QRect area(0, 0, 1024, 560);
        w->move(600, 400);
        w->FitToScreen(area);
        // The frame is settled by the window system, so the check is polled and prints the frame
        // on failure.
        QTRY_VERIFY2(area.contains(w->frameGeometry()),
                     qPrintable(QStringLiteral("%1,%2 %3x%4").arg(w->frameGeometry().x()).arg(w->frameGeometry().y())
                                    .arg(w->frameGeometry().width()).arg(w->frameGeometry().height())));
    }

    // Tab walks the window in reading order and reaches every command; in the
    // composer Tab is a character and Ctrl+Tab goes on.
    void keyboardReachesEveryCommand()
    {
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        // The number entry holds the focus first.
        QTRY_COMPARE(QApplication::focusWidget(), w->Control(ctl::kNumberEntry));
        const QList<int> expected = {
            ctl::kNumberEntry, ctl::kAdd, ctl::kLoadContacts, ctl::kPasteNumbers, ctl::kPersonalisedImport,
            ctl::kRecipientList, ctl::kUpdateSelected, ctl::kExport, ctl::kClearSelected, ctl::kClearAll,
            ctl::kUnicodeSwitch, ctl::kSkipDuplicates, ctl::kDeviceList, ctl::kQuotaSwitch,
            ctl::kWizardInvitation, ctl::kMessageType, ctl::kComposer, ctl::kApplyMessage,
            ctl::kDelayedDelivery, ctl::kRetry, ctl::kUseExclusion, ctl::kExclusionWizard,
            ctl::kSaveTemplates, ctl::kViewTemplates, ctl::kSaveSentItems, ctl::kRequestReports, ctl::kSend,
            ctl::kReset, ctl::kSentItems, ctl::kReplies, ctl::kCampaigns, ctl::kAboutUs, ctl::kHelpManual, ctl::kSupport, ctl::kExit, ctl::kStatusLine,
            ctl::kHelpLink, ctl::kNumberEntry};
        QList<int> visited;
        for (int step = 0; step < expected.size(); ++step) {
            QWidget *focus = QApplication::focusWidget();
            // Each control is known by its controlId property; -1 stands for no focus.
            visited << (focus ? focus->property("controlId").toInt() : -1);
            const bool composer = focus == w->Control(ctl::kComposer);
            // In the composer only Ctrl+Tab moves on, since plain Tab types a character.
            QTest::keyClick(focus, Qt::Key_Tab, composer ? Qt::ControlModifier : Qt::NoModifier);
        }
        QCOMPARE(visited, expected);
        // Ctrl+Tab left no tab character behind.
        QVERIFY(!qobject_cast<CLimited_Text_Edit *>(w->Control(ctl::kComposer))->toPlainText().contains('\t'));
    }

    void helpManualFailureNamesTheFile()
    {
        // A failing opener yields a warning that names the manual's path.
        CHelp_Commands::SetFileOpener([](const QString &) { return false; });
        C<QPushButton>(ctl::kHelpManual)->click();
        CHelp_Commands::SetFileOpener({});
        QCOMPARE(answers.asked.size(), 1);
        QCOMPARE(answers.asked[0].caption, QStringLiteral("Warning"));
        QVERIFY2(answers.Last().contains(QStringLiteral("README.md")) && answers.Last().contains(QLatin1Char('/')),
                 qPrintable(answers.Last()));
    }

    void numberColumnAndTooltips()
    {
        // A number of 20 characters, the entry's maximum length.
        const QString twenty = QStringLiteral("+1234567890123456789");
        SetComposer(QStringLiteral("a <b> & ") + QString(400, QLatin1Char('w')));
        Type(twenty);
        auto *view = w->ListView();
        // The number column is wider than the longest number.
        QVERIFY(view->horizontalHeader()->sectionSize(0) > view->fontMetrics().horizontalAdvance(twenty));
        const QString tip = w->Model()->data(w->Model()->index(0, 1), Qt::ToolTipRole).toString();
        QVERIFY(Qt::mightBeRichText(tip)); // a rich-text tooltip wraps
        QVERIFY(tip.contains(QStringLiteral("a &lt;b&gt; &amp; ")));
        // The display text is not cut: 8 + 400 = 408.
        QCOMPARE(w->Model()->data(w->Model()->index(0, 1)).toString().size(), 408);
    }

    void layoutStaysWhenTheInvitationSwaps()
    {
        // The composer's place must not move when the button and the invitation swap.
        QWidget *composer = w->Control(ctl::kComposer);
        const QPoint before = composer->mapTo(w.get(), QPoint(0, 0));
        w->setEnabled(false); // the button takes the invitation's place
        QVERIFY(w->Control(ctl::kWizardButton)->isVisible());
        QApplication::processEvents();
        // processEvents lets the layout settle before the position is compared.
        QCOMPARE(composer->mapTo(w.get(), QPoint(0, 0)), before);
        w->setEnabled(true);
    }

    void disabledLinkLooksDisabled()
    {
        // The quota link starts disabled: arrow cursor and the palette's disabled colour.
        auto *link = C<CLink_Label>(ctl::kQuotaLink);
        QVERIFY(!link->isEnabled());
        QCOMPARE(link->cursor().shape(), Qt::ArrowCursor);
        QVERIFY(link->palette().color(QPalette::Disabled, QPalette::WindowText)
                != link->palette().color(QPalette::Active, QPalette::WindowText));
        // Checking the switch enables the link: hand cursor and focus by Tab.
        C<QCheckBox>(ctl::kQuotaSwitch)->click();
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(link->focusPolicy(), Qt::StrongFocus);
    }

    void destructiveQuestionsDefaultToNo()
    {
        Type(QStringLiteral("1"));
        // All three destructive questions are answered No, so nothing is cleared, reset or closed.
        answers.script = {EMsg_Answer::No, EMsg_Answer::No, EMsg_Answer::No};
        for (int id : {ctl::kClearAll, ctl::kReset, ctl::kExit}) {
            C<QPushButton>(id)->click();
            QCOMPARE(answers.asked.last().defaultAnswer, EMsg_Answer::No);
        }
        // The list still has its row after the three refusals.
        QCOMPARE(Numbers().size(), 1);
    }

    void optionsCarryTooltips()
    {
        // Each option, and the controls tied to it, shows a tooltip.
        for (int id : {ctl::kMessageType, ctl::kDelayedDelivery, ctl::kQuotaSwitch, ctl::kQuotaLink,
                       ctl::kUseExclusion, ctl::kExclusionWizard, ctl::kRetry, ctl::kSaveSentItems,
                       ctl::kSaveTemplates, ctl::kSkipDuplicates, ctl::kUnicodeSwitch, ctl::kRequestReports})
            QVERIFY2(!w->Control(id)->toolTip().isEmpty(), qPrintable(QString::number(id)));
    }
};

// QTEST_MAIN creates the application and runs every private slot as a test; the moc include is
// needed because the Q_OBJECT classes live in this .cpp.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
