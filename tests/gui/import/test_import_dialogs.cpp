/*
 * Tests for the import dialogs: the sheet and column chooser, the error report, Load Contacts From
 * File in the main window, the example dialog and the dynamic import wizard. Before each slot,
 * init clears the shared CScripted_Answers and installs its message box hook. From then on every
 * message the code under test raises is recorded in answers.asked and answered from
 * answers.script, or with OK/Yes by default. Tests then check answers.Last() for the expected
 * text. Modal dialogs are answered through RunDialogsWith, and work done off the GUI thread is
 * awaited with signal spies and timeouts. Tests that set a dialog runner or file chooser set it
 * back to empty before they end, so a later slot does not inherit it.
 */
#include "gui_test_support.h"
#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "gui/import/import_command.h"
#include "gui/import/import_list_job.h"
#include "gui/recipients/recipient_table_model.h"
#include "gui/import/dynamic_import_wizard.h"
#include "gui/import/error_report_dlg.h"
#include "gui/import/personalised_example_dlg.h"
#include "gui/import/select_sheet_dlg.h"

#include "core/app/data_folder.h"
#include "core/app/text_file.h"

#include "zip_builder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

// Each private slot is one QtTest case. The answers member is shared by every slot and is reset in
// init.
class TestImportDialogs : public QObject
{
    Q_OBJECT

private:
    // Holds the questions asked during the running slot and the answers still scripted for it.
    CScripted_Answers answers;

    // The dialog is cast with static_cast without a check, so callers must pass a
    // CSelect_Sheet_Dlg. qobject_cast yields null if the control with that id is not a
    // QListWidget.
    static QListWidget *List(QDialog &d, int id)
    {
        return qobject_cast<QListWidget *>(static_cast<CSelect_Sheet_Dlg &>(d).Control(id));
    }

private slots:
    // QtTest calls init before every test slot. Assigning {} drops the previous slot's recorded
    // questions and leftover script before the hook is installed again.
    void init()
    {
        answers = {};
        answers.Install();
    }

    // Two sheets. The loader fills captions only for sheet 0 (one named column and two empty ones)
    // and leaves sheet 1 with no captions. This exercises column naming, the select-all box and
    // the accept checks.
    void sheetDialogColumnsAndChecks()
    {
        // The loader is called with the chosen sheet index and the list to fill, and returns a
        // default CResult in both cases.
        CSelect_Sheet_Dlg dialog(nullptr, QStringLiteral("XML"), {QStringLiteral("Contacts"), QStringLiteral("Empty")},
                                 [](int sheet, QStringList &captions) {
                                     if (sheet == 0)
                                         captions = {QStringLiteral("Mobile"), QString(), QString()};
                                     return CResult{};
                                 });
        // The spy is created before any row is chosen so that the ColumnsLoaded emitted for that
        // choice is caught.
        QSignalSpy loaded(&dialog, &CSelect_Sheet_Dlg::ColumnsLoaded);
        auto *sheets = List(dialog, sheet_ctl::kSheets);
        auto *columns = List(dialog, sheet_ctl::kColumns);
        auto *all = qobject_cast<QCheckBox *>(dialog.Control(sheet_ctl::kSelectAll));
        QCOMPARE(sheets->count(), 2);
        QVERIFY(!all->isVisible());

        sheets->setCurrentRow(0);
        // Columns are loaded after the row change, not within setCurrentRow, so the test waits up
        // to 5 s for them.
        QVERIFY(loaded.wait(5000));
        QCOMPARE(columns->count(), 3);
        // Each empty caption gets a generated name. Here index 1 becomes "Untitled Column 1" and
        // index 2 becomes "Untitled Column 2".
        QCOMPARE(columns->item(1)->text(), QStringLiteral("Untitled Column 1"));
        QCOMPARE(columns->item(2)->text(), QStringLiteral("Untitled Column 2"));
        // Accept with no column checked raises this message, and the test goes on with the same
        // dialog.
        dialog.accept();
        QCOMPARE(answers.Last(), QStringLiteral("No column is selected."));
        columns->item(0)->setCheckState(Qt::Checked);
        // Checking one of three columns is not enough to tick the select-all box.
        QVERIFY(!all->isChecked());
        columns->item(1)->setCheckState(Qt::Checked);
        columns->item(2)->setCheckState(Qt::Checked);
        QVERIFY(all->isChecked()); // kept in step with the checks
        columns->item(1)->setCheckState(Qt::Unchecked);
        dialog.accept();
        // With columns 0 and 2 checked, the choice mask is in column order: {true, false, true}.
        // The sheet name is taken from the chosen row.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Choice().selected, (std::vector<bool>{true, false, true}));
        QCOMPARE(dialog.Choice().sheetName, QStringLiteral("Contacts"));

        // Sheet 1 gets no captions, so loading it reports an empty sheet. A later accept then
        // gives the combined no-column message.
        sheets->setCurrentRow(1);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(answers.Last(), QStringLiteral("Excel sheet is empty."));
        dialog.accept();
        QCOMPARE(answers.Last(), QStringLiteral("There is no column.\n\nOR\n\nNo column is selected."));
    }

    // The log file is removed first, so any text found afterwards comes from this dialog.
    // Constructing the dialog is enough for the file to hold the text.
    void errorReportAppendsTheLog()
    {
        const QString path = AppPaths().errorLog;
        QFile::remove(path);
        CError_Report_Dlg dialog(nullptr, QStringLiteral("Mode : O - broken\n"), path);
        QCOMPARE(dialog.LogText(), QStringLiteral("Mode : O - broken\n"));
        const auto text = TextFile::ReadAllLines(path);
        QVERIFY(text.ok());
        QVERIFY(text.value.contains(QStringLiteral("Mode : O - broken")));
    }

    // Load Contacts From File through the window: a pending number stops it; a text
    // file lands on top with the composer text; an .xlsx goes through the sheet
    // dialog; a file that adds nothing shows the summary.
    void loadContactsThroughTheWindow()
    {
        // The temporary directory and both files in it are deleted when dir goes out of scope at
        // the end of the test.
        QTemporaryDir dir;
        const QString text = dir.filePath(QStringLiteral("numbers.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two CRLF lines, the second holding two comma-separated numbers, give the three rows
        // checked below.
        f.write("111\r\n222,333\r\n");
        f.close();
        const QString book = dir.filePath(QStringLiteral("book.xlsx"));
        // A one-sheet workbook: a caption row "Mobile" and one data row with a single number.
        QVERIFY(WriteZip(book, MinimalWorkbook({"<row><c t=\"inlineStr\"><is><t>Mobile</t></is></c></row>"
                                                "<row><c><v>919876543210</v></c></row>"})));
        // The chooser lambda captures next by reference, so whatever next holds at each click is
        // the file that Load opens.
        QString next;
        SetImportFileChooser([&next](QWidget *, const QString &) { return next; });
        auto w = std::make_unique<CZENQ_Bulk_SMSDlg>();
        auto *command = w->findChild<CImport_Command *>();
        QVERIFY(command);
        // The command's Finished signal marks the end of each load. The spy is cleared before
        // every later click so its count starts fresh.
        QSignalSpy finished(command, &CImport_Command::Finished);
        auto *load = qobject_cast<QPushButton *>(w->Control(ctl::kLoadContacts));

        // A number still typed in the entry field stops the load with a prompt, so the field is
        // cleared before the real loads.
        qobject_cast<QLineEdit *>(w->Control(ctl::kNumberEntry))->setText(QStringLiteral("5"));
        load->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please insert entered number to the list."));
        qobject_cast<QLineEdit *>(w->Control(ctl::kNumberEntry))->clear();

        next = text;
        load->click();
        QVERIFY(finished.wait(10000));
        // 111, 222 and 333 make three rows, with the file's first number in row 0.
        QCOMPARE(w->Model()->List().RowCount(), 3);
        QCOMPARE(w->Model()->List().Number(0), QStringLiteral("111"));

        next = book;
        // The scripted No is taken as the append choice. The list grows from 3 to 4, with the
        // workbook's number in row 0.
        answers.script = {EMsg_Answer::No}; // append
        // The runner stands in for the sheet dialog. It picks sheet 0, waits for its columns,
        // checks the first one (Mobile) and accepts.
        RunDialogsWith<CSelect_Sheet_Dlg>([](CSelect_Sheet_Dlg &d) {
            QSignalSpy loaded(&d, &CSelect_Sheet_Dlg::ColumnsLoaded);
            qobject_cast<QListWidget *>(d.Control(sheet_ctl::kSheets))->setCurrentRow(0);
            loaded.wait(5000);
            qobject_cast<QListWidget *>(d.Control(sheet_ctl::kColumns))->item(0)->setCheckState(Qt::Checked);
            d.accept();
        });
        finished.clear();
        load->click();
        QVERIFY(finished.wait(10000));
        QCOMPARE(w->Model()->List().RowCount(), 4);
        QCOMPARE(w->Model()->List().Number(0), QStringLiteral("919876543210"));

        // The same file again with duplicates skipped adds nothing: the summary.
        qobject_cast<QCheckBox *>(w->Control(ctl::kSkipDuplicates))->setChecked(true);
        answers.script = {EMsg_Answer::No};
        finished.clear();
        next = text;
        load->click();
        QVERIFY(finished.wait(10000));
        QVERIFY(answers.Last().startsWith(QStringLiteral("\nNo contacts have been imported to the list.")));
        QVERIFY(answers.Last().contains(QStringLiteral("Skipped due to user settings = 3")));
        // The chooser and runner are cleared so later slots open real dialogs again.
        SetImportFileChooser({});
        CDialog_Runner::SetRunner({});
    }

    // "Show me an Example" on the first page and on the template page.
    void exampleOpensFromBothPages_data()
    {
        // Each row pairs a button id with the page it sits on. Page 1 is checked against the
        // mode-column control and page 3 against the template editor.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("page");
        QTest::newRow("mode page") << dynamic_ctl::kExampleOnModePage << 1;
        QTest::newRow("template page") << dynamic_ctl::kExampleOnTemplatePage << 3;
    }
    void exampleOpensFromBothPages()
    {
        QFETCH(int, button);
        QFETCH(int, page);
        CRecipient_List list;
        ImportCounters counters;
        CExclusion_Numbers exclusion;
        // The wizard is built with no list-job runner and no file chooser, since the example
        // button needs neither.
        CDynamic_Import_Wizard wizard(nullptr, {{}, &exclusion, &counters}, {}, {});
        auto *example = qobject_cast<QPushButton *>(wizard.Control(button));
        QVERIFY(example);
        QCOMPARE(example->text(), QStringLiteral("Show me an Example"));
        // The button and its page's control must share a parent, which is how the test proves the
        // button sits on that page.
        QCOMPARE(example->parentWidget()->isAncestorOf(wizard.Control(page == 1 ? dynamic_ctl::kModeColumns : dynamic_ctl::kTemplate)), true);
        QStringList shown;
        QString title;
        RunDialogsWith<CPersonalised_Example_Dlg>([&](CPersonalised_Example_Dlg &d) {
            title = d.windowTitle();
            shown = d.Texts();
            d.accept();
        });
        // The click opens the example dialog through the runner, which records its title and texts
        // before the runner is cleared.
        example->click();
        CDialog_Runner::SetRunner({});
        QCOMPARE(title, QStringLiteral("Example of personalized Dynamic Message"));
        // Six texts in order: introduction, column list, prompt, template, prompt and the rendered
        // message.
        QCOMPARE(shown.size(), 6);
        QCOMPARE(shown[0], QStringLiteral("If any Excel file contains following information of student of any school, "
                                          "you may dynamically compose personalize messages to the parents of all "
                                          "students:"));
        QVERIFY(shown[1].startsWith(QStringLiteral(
            "Column 1 (Must contain recipient numbers in first Column): Parent\u2019s Mobile Numbers\n"
            "Column 2: Parent\u2019s name\n")));
        QVERIFY(shown[1].endsWith(QStringLiteral("Column 7: Marks Obtained\nColumn 8: Passed/Failed Status\n")));
        QCOMPARE(shown[2], QStringLiteral("You can compose the SMS for informing all the parents about their "
                                          "child\u2019s result as follows:"));
        QVERIFY(shown[3].startsWith(QStringLiteral("Dear <COL-2> ,\nThis is to inform you that <COL-3> , ")));
        QVERIFY(shown[3].endsWith(QStringLiteral("in monthly tests.\nRegards\n\nXYZ School\n")));
        QCOMPARE(shown[4], QStringLiteral("And the message that will be sent to recipient mobile will be "
                                          "something like:"));
        // The rendered example must have every <COL-n> placeholder replaced.
        QVERIFY(!shown[5].contains(QStringLiteral("<COL-")));
        QVERIFY(shown[5].contains(QStringLiteral("studying in VII C has Passed by obtaining 564 marks out of 600 "
                                                 "in monthly tests.")));
    }

    // Full template-mode run of the wizard on a workbook with a caption row and two students, from
    // mode choice to the finished import.
    void wizardPersonalisedMessages()
    {
        QTemporaryDir dir;
        const QString book = dir.filePath(QStringLiteral("students.xlsx"));
        QVERIFY(WriteZip(book, MinimalWorkbook({
            "<row><c t=\"inlineStr\"><is><t>Mobile</t></is></c><c t=\"inlineStr\"><is><t>Name</t></is></c></row>"
            "<row><c><v>9876543210</v></c><c t=\"inlineStr\"><is><t>Asha</t></is></c></row>"
            "<row><c><v>9876543211</v></c><c t=\"inlineStr\"><is><t>Ravi</t></is></c></row>"})));
        CRecipient_List list;
        ImportCounters counters;
        CExclusion_Numbers exclusion;
        CDynamic_Import_Wizard::CSettings settings{{true, false}, &exclusion, &counters};
        // The job runner runs each list job on a detached thread against list, then queues done
        // onto the wizard's thread. The thread holds references to list and wizard, so the test
        // waits for ImportFinished before they go out of scope.
        CDynamic_Import_Wizard wizard(nullptr, settings,
            [&list, &wizard](CDynamic_Import_Wizard::FList_Job job, std::function<void()> done) {
                std::thread([&list, &wizard, job, done] {
                    job(list);
                    QMetaObject::invokeMethod(&wizard, done, Qt::QueuedConnection);
                }).detach();
            },
            [book](QWidget *) { return book; });

        // Template mode leads the default button to page 2, where it becomes Next and the close
        // button becomes Back.
        qobject_cast<QRadioButton *>(wizard.Control(dynamic_ctl::kModeTemplate))->setChecked(true);
        QCOMPARE(wizard.DefaultButton()->text(), QStringLiteral("Continue"));
        wizard.DefaultButton()->click();
        QCOMPARE(wizard.Page(), 2);
        QCOMPARE(wizard.DefaultButton()->text(), QStringLiteral("Next"));
        QCOMPARE(wizard.CloseButton()->text(), QStringLiteral("Back"));
        // Next before any file is opened raises the no-sheet message.
        wizard.DefaultButton()->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please select a valid excel file there is no sheet."));

        // The workbook's only sheet is chosen at once and its columns listed.
        QSignalSpy sheets(&wizard, &CDynamic_Import_Wizard::SheetsLoaded);
        QSignalSpy columns(&wizard, &CDynamic_Import_Wizard::ColumnsLoaded);
        // OpenFile loads sheets in the background. A workbook with one sheet has that sheet
        // selected straight away.
        wizard.OpenFile(book);
        QVERIFY(sheets.wait(5000));
        auto *sheetBox = qobject_cast<QComboBox *>(wizard.Control(dynamic_ctl::kSheet));
        QCOMPARE(sheetBox->count(), 1);
        QCOMPARE(sheetBox->currentIndex(), 0);
        // The columns may have been emitted while waiting for SheetsLoaded, so the test waits only
        // when the spy is still empty.
        QVERIFY(!columns.isEmpty() || columns.wait(5000));
        QCOMPARE(qobject_cast<QListWidget *>(wizard.Control(sheet_ctl::kColumns))->count(), 2);
        // Next with no column checked is refused. Checking column 0 then lets the wizard reach
        // page 3, where the default button reads Finish.
        wizard.DefaultButton()->click();
        QCOMPARE(answers.Last(), QStringLiteral("There is no column.\n\nOR\n\nNo column is selected."));
        qobject_cast<QListWidget *>(wizard.Control(sheet_ctl::kColumns))->item(0)->setCheckState(Qt::Checked);
        wizard.DefaultButton()->click();
        QCOMPARE(wizard.Page(), 3);
        QCOMPARE(wizard.DefaultButton()->text(), QStringLiteral("Finish"));

        auto *table = qobject_cast<QTableWidget *>(wizard.Control(dynamic_ctl::kColumnTable));
        // One table row per chosen column. Row 1, the second column, offers the placeholder
        // <COL-2>, so placeholder numbers start at 1.
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("<COL-2>"));
        // Finish with an empty template is refused with a prompt.
        wizard.DefaultButton()->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please enter some text message."));
        auto *templ = qobject_cast<QPlainTextEdit *>(wizard.Control(dynamic_ctl::kTemplate));
        templ->setPlainText(QStringLiteral("Dear "));
        templ->moveCursor(QTextCursor::End);
        // Clearing the selection and the current cell leaves Use Column with no row to take.
        table->clearSelection();
        table->setCurrentCell(-1, -1);
        // "Use Column" without a chosen row.
        for (auto *b : wizard.findChildren<QPushButton *>())
            if (b->text() == u"Use Column")
                b->click();
        QCOMPARE(answers.Last(), QStringLiteral("Please select a record to continue."));
        table->selectRow(1);
        for (auto *b : wizard.findChildren<QPushButton *>())
            if (b->text() == u"Use Column")
                b->click();
        // With row 1 chosen and the cursor at the end, Use Column appends <COL-2> to "Dear ".
        QCOMPARE(templ->toPlainText(), QStringLiteral("Dear <COL-2>"));
        for (auto *b : wizard.findChildren<QPushButton *>())
            if (b->text() == u"Preview")
                b->click();
        // Preview fills the template from the first data row, whose Name is Asha.
        QCOMPARE(answers.Last(), QStringLiteral("Dear Asha")); // the sample row

        // Finish runs the job on the worker thread. ImportFinished arrives after done has been
        // delivered on the wizard's thread.
        QSignalSpy finished(&wizard, &CDynamic_Import_Wizard::ImportFinished);
        wizard.DefaultButton()->click();
        QVERIFY(finished.wait(10000));
        QCOMPARE(list.RowCount(), 2);
        QCOMPARE(list.Number(0), QStringLiteral("9876543210"));
        QCOMPARE(list.Message(1), QStringLiteral("Dear Ravi"));
        // Two rows were imported, yet three rows were counted as readable.
        QCOMPARE(counters.totalReadable, 3u); // the caption row is read like a data row
    }
};

QTEST_MAIN(TestImportDialogs)
#include "test_import_dialogs.moc"
