// The windows of the stored lists, with every message box answered by a script.
#include "gui/app/control_ids.h"
#include "gui/app/main_window.h"
#include "gui/export/export_flow.h"
#include "gui/export/export_option_dlg.h"
#include "gui/export/open_export_log_dlg.h"
#include "gui/export/status_export_opt_dlg.h"
#include "gui_test_support.h"
#include "gui/import/import_list_job.h"
#include "gui/import/select_sheet_dlg.h"
#include "gui/stores/exclusion_lists_page.h"
#include "gui/stores/exclusion_numbers_page.h"
#include "gui/stores/exclusion_wizard.h"
#include "gui/stores/list_file_commands.h"
#include "gui/stores/sent_items_dlg.h"
#include "gui/stores/sent_items_model.h"
#include "gui/stores/update_ex_num_dlg.h"
#include "gui/stores/update_temp_dlg.h"
#include "gui/stores/view_templates_dlg.h"

#include "core/export/export_run.h"
#include "core/stores/store_texts.h"

#include <QCheckBox>
#include <QFile>
#include <QListWidget>
#include <QRadioButton>
#include <QPushButton>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the whole file, or an empty array when the file cannot be opened, so a missing file and
// an empty file compare the same (the unsaved-list check near the end of the exclusion tests
// relies on that).
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a sent record from a small index: Item(3) has number "1003", message "m3", the fixed date
// and the sent status. An empty `message` falls back to "m<n>", so this helper cannot make a
// record with an empty message.
CSent_Item Item(int n, const QString &message = {})
{
    return {QString::number(1000 + n), message.isEmpty() ? QStringLiteral("m%1").arg(n) : message,
            QStringLiteral("05/07/2024"), kStatusSent};
}

// QVERIFY in a void helper returns only from the helper, so a failed open is recorded while the
// calling test goes on.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Drives the dialogs an import or export opens: the sheet dialog takes the first
// column of the first sheet, the status and option windows take the given choices,
// the saved-file notice is closed without opening the file (its text kept).
struct CFile_Dialog_Script
{
    // Status class set in the sent-items status window before it is accepted; All unless a test
    // changes it.
    EExport_Status statusClass = EExport_Status::All;
    // Format whose button is clicked in the export option window.
    EExport_Format format = EExport_Format::Xlsx;
    // Text of each saved-file notice, in the order the notices appeared.
    QStringList notices;

    // The runner lambda captures `this`, so the script must stay alive until cleanup() clears the
    // runner. Each known dialog is matched by dynamic_cast and any other dialog is rejected. The
    // lambda returns d.result(), so the caller sees Accepted only when the dialog really took the
    // accept.
    void Install()
    {
        CDialog_Runner::SetRunner([this](QDialog &d) {
            if (auto *sheet = dynamic_cast<CSelect_Sheet_Dlg *>(&d)) {
                // The spy is made before the row change that starts column loading, so a
                // ColumnsLoaded emitted at once is still caught. The wait happens only while
                // loading is still running, so a finished load costs no timeout.
                QSignalSpy loaded(sheet, &CSelect_Sheet_Dlg::ColumnsLoaded);
                qobject_cast<QListWidget *>(sheet->Control(sheet_ctl::kSheets))->setCurrentRow(0);
                if (sheet->IsLoading())
                    loaded.wait(10000);
                // Only the first column is checked before accepting, which is why imports read one
                // column of the first sheet.
                qobject_cast<QListWidget *>(sheet->Control(sheet_ctl::kColumns))->item(0)->setCheckState(Qt::Checked);
                sheet->accept();
            } else if (auto *status = dynamic_cast<CStatus_Export_Opt *>(&d)) {
                status->SetStatusClass(statusClass);
                status->accept();
            } else if (auto *options = dynamic_cast<CExport_Option *>(&d)) {
                options->FormatButton(format)->click();
                options->accept();
            } else if (auto *notice = dynamic_cast<COpen_Export_Log *>(&d)) {
                notices << notice->Message();
                // Rejecting the notice keeps the exported file from being opened, while its text
                // is still kept for the tests to compare.
                notice->reject();
            } else {
                d.reject();
            }
            return d.result();
        });
    }
};

// The save-file dialog of the exports answers with `path` and the first format
// offered, and remembers what it offered.
struct CSave_Script
{
    // Returned as the chosen path unchanged. Later reads add ".xlsx" to "out" and "team" but read
    // "failed.xlsx" as it is, so the export adds the extension only when it is missing.
    QString path;
    // Formats from the last save dialog, in the order they were offered.
    std::vector<EExport_Format> offered;

    void Install()
    {
        CExport_Save_Dialog::SetHook([this](const std::vector<EExport_Format> &formats) {
            offered = formats;
            // Answers with the first offered format. Every list checked below starts with Xlsx, so
            // each export in these tests writes a workbook.
            return std::optional<CExport_Save_Choice>(CExport_Save_Choice{path, formats.front()});
        });
    }
};

// The spy is made before IsLoading() is checked, so a `loaded` signal fired between the check and
// the wait is not lost; an already loaded dialog returns at once.
template <class D> void WaitLoaded(D &dialog)
{
    QSignalSpy spy(&dialog, &D::loaded);
    if (dialog.IsLoading())
        QVERIFY(spy.wait(10000));
}

} // namespace

class TestStoresDialogs : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; init() empties and recreates it, so each
    // test function starts from fresh data files.
    QTemporaryDir dir;
    // Scripted message boxes: `asked` records every box shown and `script` supplies the answers,
    // used in order.
    CScripted_Answers answers;
    // Data file paths rooted in `dir`, rebuilt in init().
    CData_Paths paths;

    // Reads the sent-items file straight from disk with a throwaway mark, independent of what any
    // open dialog shows.
    std::vector<CSent_Item> SentItemsOnDisk()
    {
        std::vector<CSent_Item> items;
        CText_File_Mark mark;
        CSent_Items_Store(paths.sentItems).Load(items, mark);
        return items;
    }

private slots:
    // removeRecursively followed by mkpath wipes the previous test's files but keeps the same
    // root. PrepareDataFolder must succeed before the stores are used. The answers are reset
    // before they are installed, so `asked` starts empty.
    void init()
    {
        QVERIFY(dir.isValid());
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        paths = CData_Paths::ForRoot(dir.path());
        QVERIFY(PrepareDataFolder(paths));
        answers = {};
        answers.Install();
    }

    // Clears every hook, because the installed lambdas capture objects on the finished test's
    // stack.
    void cleanup()
    {
        CDialog_Runner::SetRunner({});
        CExport_Save_Dialog::SetHook({});
        SetImportFileChooser({});
    }

    void sentItemsClearSelectedKeepsOrderAndRunAppends()
    {
        const CSent_Items_Store store(paths.sentItems);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(store.Append(Item(n, n == 1 ? QStringLiteral("two\nlines") : QString())).ok());
        // The three empty context slots leave the running check, the hand-over and the export
        // unset.
        CSent_Items dialog(nullptr, {paths.sentItems, {}, {}, {}});
        WaitLoaded(dialog);
        QCOMPARE(dialog.Model().rowCount(), 3);
        // After loading, the details pane already shows the first record (1001), and its two-line
        // message comes through unchanged.
        QCOMPARE(dialog.DetailsText(),
                 QStringLiteral("Number\t:  1001\n\nMessage\t:  two\nlines\n\nDate\t:  05/07/2024\n\nStatus\t:  "
                                "Message sent successfully."));

        QVERIFY(store.Append(Item(4)).ok()); // a run goes on while the window is open
        // Row 1 is Item(2). The file ends as 1, 3, 4, so clearing removes the chosen record from
        // the file as it now stands, and Item(4) written after loading survives.
        dialog.List()->selectRow(1);
        dialog.ClearSelected();
        QCOMPARE(dialog.Model().rowCount(), 2);
        QCOMPARE(dialog.DetailsText(), QString());
        dialog.reject();
        QCOMPARE(SentItemsOnDisk(), (std::vector<CSent_Item>{Item(1, QStringLiteral("two\nlines")), Item(3), Item(4)}));
        // Clearing selected records asks no confirmation.
        QVERIFY(answers.asked.isEmpty());
    }

    void sentItemsRefusalsAndClearAll()
    {
        bool running = true;
        std::vector<CSent_Item> handed;
        // The running callback reads `running` by reference, so the test can switch the run state
        // between commands. The hand-over callback copies the records it is given into `handed`.
        CSent_Items::CContext context{paths.sentItems, [&] { return running; },
                                      [&](const std::vector<CSent_Item> &items) { handed = items; }, {}};
        {
            CSent_Items empty(nullptr, context);
            WaitLoaded(empty);
            // Set to false after loading, so all three commands reach their empty-list check; each
            // shows the same box, giving three identical texts.
            running = false;
            // Calls each command through a member-function pointer on the same dialog.
            for (auto command : {&CSent_Items::ClearSelected, &CSent_Items::ClearAll, &CSent_Items::Export})
                (empty.*command)();
            QCOMPARE(answers.Texts(), QStringList(3, kMsgStoreListEmpty));
        }
        // Cleared so the checks that follow see only the boxes of the filled list.
        answers.asked.clear();
        const CSent_Items_Store store(paths.sentItems);
        for (int n = 1; n <= 3; ++n)
            QVERIFY(store.Append(Item(n)).ok());
        CSent_Items dialog(nullptr, context);
        WaitLoaded(dialog);
        running = true;
        dialog.List()->clearSelection();
        dialog.ClearSelected(); // ignored during a run
        running = false;
        dialog.ClearSelected();
        // With no running export and no selection, the command asks for a record instead of
        // clearing.
        QCOMPARE(answers.Last(), kMsgStoreSelectRecord);

        dialog.List()->selectAll();
        // Every selected record is handed over in list order.
        dialog.SendToComposer();
        QCOMPARE(handed, (std::vector<CSent_Item>{Item(1), Item(2), Item(3)}));

        // The first ClearAll is answered No and keeps all three rows. The second, answered Yes,
        // confirms under kCaptionConfirm and empties both the view and the file.
        answers.script = {EMsg_Answer::No};
        dialog.ClearAll();
        QCOMPARE(dialog.Model().rowCount(), 3);
        answers.script = {EMsg_Answer::Yes};
        dialog.ClearAll();
        QCOMPARE(answers.asked.last().caption, kCaptionConfirm);
        QCOMPARE(dialog.Model().rowCount(), 0);
        // After Clear All the file holds only these two bytes.
        QCOMPARE(ReadBytes(paths.sentItems), QByteArray("\xFF\xFE"));
    }

    void templatesKeepOrderAndCaseRules()
    {
        CTemplate_Store store(paths.templates);
        QVERIFY(store.Append(QStringLiteral("Older")).ok());
        QVERIFY(store.Append(QStringLiteral("Newer")).ok());
        // Taken before the viewer opens, so the file can be checked byte for byte once a viewer
        // has been opened and closed with no edits.
        const QByteArray before = ReadBytes(paths.templates);
        {
            CViewTemplates dialog(nullptr, {paths.templates, {}, {}, {}});
            WaitLoaded(dialog);
            // The viewer lists the newest first: "Newer" was appended after "Older" and is shown
            // above it.
            QCOMPARE(dialog.Templates(), (QStringList{QStringLiteral("Newer"), QStringLiteral("Older")}));
            dialog.reject();
        }
        QCOMPARE(ReadBytes(paths.templates), before);

        CViewTemplates dialog(nullptr, {paths.templates, {}, {}, {}});
        WaitLoaded(dialog);
        QString typed = QStringLiteral("Newer");
        // The editor lambda reads `typed` by reference, so each AddNew enters the current value.
        // If the viewer refuses the accept, the editor is rejected so it does not stay open.
        RunDialogsWith<CUpdateTemp>([&](CUpdateTemp &editor) {
            editor.SetText(typed);
            editor.accept();
            if (editor.result() != QDialog::Accepted)
                editor.reject();
        });
        dialog.AddNew();
        // The exact same text as an existing template is refused.
        QCOMPARE(answers.Last(), kMsgTemplateExists);
        typed = QStringLiteral("NEWER");
        dialog.AddNew(); // another case is another template in the viewer
        // The new entry goes to the top of the viewer.
        QCOMPARE(dialog.Templates().first(), QStringLiteral("NEWER"));
        // Added to the store at once, and not twice when the window closes.
        dialog.reject();
        QStringList list;
        CText_File_Mark mark;
        QVERIFY(store.Load(list, mark).ok());
        // The file keeps the same newest-first order, with "NEWER" present once.
        QCOMPARE(list, (QStringList{QStringLiteral("NEWER"), QStringLiteral("Newer"), QStringLiteral("Older")}));
        bool added = true;
        // The store's own check ignores case: "older" matches "Older", so nothing is added, unlike
        // the viewer's case-sensitive check.
        QVERIFY(store.AddIfAbsent(QStringLiteral("older"), &added).ok());
        QVERIFY(!added);
    }

    void templatesFailedLoadDoesNotOverwrite()
    {
        // The folder "gone" does not exist, so the load must fail.
        const QString missingFolder = dir.filePath(QStringLiteral("gone/Templates.zenq"));
        CViewTemplates dialog(nullptr, {missingFolder, {}, {}, {}});
        WaitLoaded(dialog);
        QVERIFY(answers.Last().startsWith(QStringLiteral("Error in file accessing.")));
        dialog.reject();
        // A viewer whose load failed does not write the file when it closes.
        QVERIFY(!QFile::exists(missingFolder));
    }

    void useTemplate_data()
    {
        // Worked rows: 100 + 200 = 300 fits. 200 + 1500 = 1700 is too long; the No answer leaves
        // the composer as it was, while Yes inserts the template cut down to 1600 characters.
        QTest::addColumn<int>("composerLength");
        QTest::addColumn<int>("templateLength");
        QTest::addColumn<EMsg_Answer>("answer");
        QTest::addColumn<int>("resultLength"); // -1: composer unchanged
        QTest::newRow("fits") << 100 << 200 << EMsg_Answer::Yes << 300;
        QTest::newRow("too long, No") << 200 << 1500 << EMsg_Answer::No << -1;
        QTest::newRow("too long, Yes") << 200 << 1500 << EMsg_Answer::Yes << 1600;
    }

    void useTemplate()
    {
        QFETCH(int, composerLength);
        QFETCH(int, templateLength);
        QFETCH(EMsg_Answer, answer);
        QFETCH(int, resultLength);
        // Template of `templateLength` 't's and composer of 'c's, so the result can show which
        // text comes first.
        QVERIFY(CTemplate_Store(paths.templates).Append(QString(templateLength, u't')).ok());
        QString composer(composerLength, u'c');
        bool set = false;
        // The link takes a getter, a caret-range getter fixed at (0, 0), and a setter that records
        // whether it was called.
        CComposer_Link link{[&] { return composer; }, [] { return std::pair<int, int>{0, 0}; },
                            [&](const QString &t) { composer = t; set = true; }};
        CViewTemplates dialog(nullptr, {paths.templates, link, {}, {}});
        WaitLoaded(dialog);
        // The scripted answer is the reply to the too-long question; in the "fits" row only the
        // moved notice is checked.
        answers.script = {answer};
        dialog.UseTemplate();
        if (resultLength < 0) {
            // Answering No must not call the setter at all.
            QVERIFY(!set);
            QCOMPARE(composer.size(), composerLength);
        } else {
            QCOMPARE(composer.size(), resultLength);
            QVERIFY(composer.startsWith(u't')); // the caret at the start: the template goes first
            QCOMPARE(answers.Last(),
                     QStringLiteral("Selected message has been moved to Message Composer window of Software."));
        }
        dialog.reject();
    }

    void exclusionWizardCreatesUsesAndDeletes()
    {
        int reloads = 0;
        // The reload callback counts how often the wizard asks the caller to reload the lists.
        CExclusion_Wizard wizard(nullptr, {paths, [&] { ++reloads; }, {}, {}});
        CExclusion_Lists_Page &listsPage = wizard.ListsPage();
        CExclusion_Numbers_Page &numbersPage = wizard.NumbersPage();
        // With no lists stored, each of the three commands shows the same empty notice.
        for (auto command : {&CExclusion_Lists_Page::UpdateList, &CExclusion_Lists_Page::DeleteLists,
                             &CExclusion_Lists_Page::AddSelected})
            (listsPage.*command)();
        QCOMPARE(answers.Texts(), QStringList(3, QStringLiteral("Available list is empty.")));

        listsPage.AddNew();
        // AddNew moves to the numbers page (page 2) and sets its info text.
        QCOMPARE(wizard.Page(), 2);
        QCOMPARE(wizard.InfoText(),
                 QStringLiteral("\n\nGive a friendly name to your Exclusion list so that you can identify it easily."));
        // Each of these names, the empty one included, is refused as invalid.
        for (const char *bad : {"aux", "a:b", ""}) {
            numbersPage.NameEdit()->setText(QLatin1String(bad));
            numbersPage.Next();
            QCOMPARE(answers.Last(), QStringLiteral("Please enter a valid name."));
        }
        // Refused as an already used name, although no list has been made yet.
        numbersPage.NameEdit()->setText(QStringLiteral("ExListIndex"));
        numbersPage.Next();
        QCOMPARE(answers.Last(), QStringLiteral("Please enter the another name."));
        numbersPage.NameEdit()->setText(QStringLiteral("Team"));
        numbersPage.Next();
        // "98765 43210" is added. "9876543210" is refused as a duplicate, so the check ignores the
        // space. "+91+1" is invalid, and "12345" is added.
        for (const char *number : {"98765 43210", "9876543210", "+91+1", "12345"}) {
            numbersPage.NumberEdit()->setText(QLatin1String(number));
            numbersPage.AddNumber();
        }
        // Seven boxes came before: three empty notices, three bad names and one used name. So
        // mid(7) holds just the number-page boxes.
        QCOMPARE(answers.Texts().mid(7), (QStringList{QStringLiteral("Entered number already exists."),
                                                      QStringLiteral("Please enter a valid phone number.")}));
        // The accepted numbers keep their typed form, space included.
        QCOMPARE(numbersPage.Numbers(), (QStringList{QStringLiteral("12345"), QStringLiteral("98765 43210")}));
        // Saving shows its notice, returns to page 1, lists the new name and calls the reload
        // callback once.
        QVERIFY(numbersPage.SaveList());
        QCOMPARE(answers.Last(), QStringLiteral("Exclusion List has been saved successfully."));
        QCOMPARE(wizard.Page(), 1);
        QCOMPARE(listsPage.Available(), QStringList{QStringLiteral("Team")});
        QCOMPARE(reloads, 1);

        listsPage.AvailableView()->selectRow(0);
        listsPage.AddSelected();
        // The second AddSelected on the same list is refused, so "Team" is in force only once.
        listsPage.AddSelected();
        QCOMPARE(answers.Last(), QStringLiteral("Selected list is already in use."));
        QCOMPARE(listsPage.InForce(), QStringList{QStringLiteral("Team")});

        // Closing asks about the unsaved selection; Yes saves it.
        answers.asked.clear();
        answers.script = {EMsg_Answer::Yes};
        wizard.reject();
        // Only the first 60 characters of the question are compared.
        QCOMPARE(answers.Texts().first().left(60),
                 QStringLiteral("You have made changes in 'Exclude when sending SMS' list that").left(60));
        QStringList keys;
        QVERIFY(CExclusion_Store::ForPaths(paths).LoadExclusionSet(keys).ok());
        // The saved exclusion set holds normalised keys: "98765 43210" is stored as "9876543210".
        QCOMPARE(keys, (QStringList{QStringLiteral("12345"), QStringLiteral("9876543210")}));

        // Deleting a list in force takes it out of both files.
        CExclusion_Wizard again(nullptr, {paths, [&] { ++reloads; }, {}, {}});
        // A new wizard reads the in-force selection saved on close.
        QCOMPARE(again.ListsPage().InForce(), QStringList{QStringLiteral("Team")});
        again.ListsPage().AvailableView()->selectRow(0);
        // Yes answers the delete confirmation.
        answers.script = {EMsg_Answer::Yes};
        again.ListsPage().DeleteLists();
        QVERIFY(again.ListsPage().Available().isEmpty());
        QVERIFY(again.ListsPage().InForce().isEmpty());
        QVERIFY(CExclusion_Store::ForPaths(paths).LoadExclusionSet(keys).ok());
        QVERIFY(keys.isEmpty());
    }

    void exclusionWizardAsksAboutUnsavedNumbers()
    {
        CExclusion_Wizard wizard(nullptr, {paths, {}, {}, {}});
        CExclusion_Lists_Page &listsPage = wizard.ListsPage();
        CExclusion_Numbers_Page &numbersPage = wizard.NumbersPage();
        listsPage.AddNew();
        numbersPage.NameEdit()->setText(QStringLiteral("Staff"));
        numbersPage.Next();
        numbersPage.NumberEdit()->setText(QStringLiteral("555"));
        numbersPage.AddNumber();
        // Cancel on Back stays on the numbers page with the typed number kept.
        answers.script = {EMsg_Answer::Cancel};
        numbersPage.Back();
        QCOMPARE(wizard.Page(), 2);
        // No goes back to the lists page and drops the unsaved list, so no list is shown and the
        // index file stays empty or absent.
        answers.script = {EMsg_Answer::No};
        numbersPage.Back();
        QCOMPARE(wizard.Page(), 1);
        QVERIFY(listsPage.Available().isEmpty());
        QCOMPARE(ReadBytes(paths.exclusionIndex), QByteArray());
    }

    // Import Templates reads an Excel sheet or a text file through the import machine:
    // the new cells go on top in file order, listed ones are skipped; Export Templates writes a
    // workbook that openpyxl reads back in list order.
    void templatesImportAndExportThroughTheFileMachines()
    {
        CTemplate_Store store(paths.templates);
        QVERIFY(store.Append(QStringLiteral("Older")).ok());
        QVERIFY(store.Append(QStringLiteral("Newer")).ok());
        const QString book = dir.filePath(QStringLiteral("book.xlsx"));
        // Builds a one-column workbook of three cells through the export path. The header the
        // export writes also becomes a cell, which is why "Template Message" shows up as an
        // imported template.
        CExport_Table source(1);
        for (const char *cell : {"Fresh", "Newer", "Two\nlines"})
            source.AddRow({QString::fromUtf8(cell)});
        CExport_Request request;
        request.member = EExport_Member::TemplateMessages;
        request.path = book;
        QVERIFY(RunExport(request, source).ok());

        // Picks the first column of the first sheet and records export notices.
        CFile_Dialog_Script dialogs;
        dialogs.Install();
        QString chosen = book;
        QString filter;
        // The chooser returns `chosen` by reference, so later imports pick up a new file just by
        // changing that variable, and it records the filter it was offered.
        SetImportFileChooser([&](QWidget *, const QString &offered) {
            filter = offered;
            return chosen;
        });
        // Wires the viewer to the template import and export functions.
        CViewTemplates dialog(nullptr, {paths.templates, {}, ImportTemplateFile, ExportTemplateList});
        WaitLoaded(dialog);
        dialog.Import();
        // Worked order: the new cells "Template Message", "Fresh" and "Two\nlines" go on top in
        // file order; "Newer" is already listed and is skipped; the earlier list follows.
        const QStringList expected{QStringLiteral("Template Message"), QStringLiteral("Fresh"),
                                   QStringLiteral("Two\nlines"), QStringLiteral("Newer"), QStringLiteral("Older")};
        QCOMPARE(filter, QStringLiteral("Excel Files(*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm)|*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm||"));
        QCOMPARE(dialog.Templates(), expected);
        // The viewer is enabled again once the import has finished.
        QVERIFY(dialog.isEnabled());
        answers.asked.clear();
        dialog.Import(); // the same file again adds nothing
        // When nothing is added, one combined refusal box is shown.
        QCOMPARE(answers.Texts(), QStringList{QStringLiteral(
            "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nTemplates are skipped "
            "because of duplicate template already exists in the template list.")});
        const QString text = dir.filePath(QStringLiteral("templates.txt"));
        // Lines and commas split the text: "Hello" and "Again" are added, "Newer" is skipped, and
        // no box appears because something was added.
        WriteBytes(text, "Hello\r\nAgain,Newer\r\n");
        chosen = text;
        answers.asked.clear();
        dialog.Import(); // a text file goes through the text reader: commas and line breaks separate
        QVERIFY2(answers.asked.isEmpty(), qPrintable(answers.Last()));
        const QStringList withText = QStringList{QStringLiteral("Hello"), QStringLiteral("Again")} + expected;
        QCOMPARE(dialog.Templates(), withText);

        CSave_Script save;
        save.path = dir.filePath(QStringLiteral("out"));
        save.Install();
        // Template export offers four formats; the save script picks Xlsx, and one success notice
        // is recorded.
        dialog.Export();
        QCOMPARE(save.offered, (std::vector<EExport_Format>{EExport_Format::Xlsx, EExport_Format::Xls,
                                                            EExport_Format::Txt, EExport_Format::Html}));
        QCOMPARE(dialogs.notices, QStringList{QStringLiteral("Template Message List has been exported successfully.")});
        dialog.reject(); // the imported templates reach the store when the window closes
        QStringList stored;
        CText_File_Mark mark;
        QVERIFY(store.Load(stored, mark).ok());
        // On close the store matches the viewer, newest first.
        QCOMPARE(stored, withText);

        // The workbook read back has the header row and then one row for each template, in viewer
        // order.
        const auto rows = ReadSheetWithPython(save.path + QStringLiteral(".xlsx"));
        QList<QStringList> expectedRows{{QStringLiteral("Template Message")}};
        for (const QString &t : withText)
            expectedRows << QStringList{t};
        QCOMPARE(rows, expectedRows);
    }

    // Browse File and Load import numbers by the recipient rules, refusing those the
    // list holds in another form; Export Number writes the 8-bit text list.
    void exclusionNumbersImportAndExport()
    {
        // Wires the wizard to the exclusion import and export functions.
        CExclusion_Wizard wizard(nullptr, {paths, {}, ImportExclusionFile, ExportExclusionNumbers});
        CExclusion_Lists_Page &listsPage = wizard.ListsPage();
        CExclusion_Numbers_Page &numbersPage = wizard.NumbersPage();
        listsPage.AddNew();
        numbersPage.NameEdit()->setText(QStringLiteral("Team"));
        numbersPage.Next();
        numbersPage.NumberEdit()->setText(QStringLiteral("98765 43210"));
        numbersPage.AddNumber();
        const QString numbers = dir.filePath(QStringLiteral("numbers.txt"));
        // Worked lines: "9876543210" is refused as the listed number in another form, "111,222"
        // splits into two numbers, and "+91+1" is invalid. The added numbers go above the
        // hand-typed one.
        WriteBytes(numbers, "9876543210\r\n111,222\r\n+91+1\r\n");
        QString filter;
        SetImportFileChooser([&](QWidget *, const QString &offered) {
            filter = offered;
            return numbers;
        });
        numbersPage.BrowseFile();
        QCOMPARE(filter, QStringLiteral("Text & Excel Files(*.txt;*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm)|*.txt;*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm||"));
        QCOMPARE(numbersPage.Numbers(), (QStringList{QStringLiteral("111"), QStringLiteral("222"),
                                                QStringLiteral("98765 43210")}));
        // The chosen path stays in the path edit; LoadFile below reads from that path.
        QCOMPARE(numbersPage.PathEdit()->text(), numbers);
        QVERIFY(answers.asked.isEmpty()); // a successful import shows nothing

        struct CCase
        {
            QByteArray bytes; // null: no file at the path
            QString message;
        };
        const QString numbersRefused = QStringLiteral(
            "Either file is corrupted or selected file contains invalid characters.\n\nOR\n\nNumbers are skipped "
            "because of duplicate number already exists in the exclusion list.");
        // Each case rewrites the file at the same path and calls LoadFile: a number already
        // listed, a file starting with those three bytes, an empty file, and no file at all. Each
        // gives exactly its one box, and the list stays at three numbers.
        const CCase cases[] = {
            {"111\n", numbersRefused},
            {"\xEF\xBB\xBF" "111\n", QStringLiteral("Please select the ANSI encoded text file.")},
            {"", QStringLiteral("File is empty.")},
            {QByteArray(), QStringLiteral("Please select a valid file.")},
        };
        for (const CCase &c : cases) {
            // Removed first so the null case leaves no file behind.
            QFile::remove(numbers);
            // QByteArray() is null while "" is empty but not null, so only the last case skips
            // writing.
            if (!c.bytes.isNull())
                WriteBytes(numbers, c.bytes);
            answers.asked.clear();
            numbersPage.LoadFile();
            QCOMPARE(answers.Texts(), QStringList{c.message});
            QCOMPARE(numbersPage.Numbers().size(), 3);
        }

        CFile_Dialog_Script dialogs;
        dialogs.Install();
        CSave_Script save;
        save.path = dir.filePath(QStringLiteral("team"));
        save.Install();
        numbersPage.ExportNumbers();
        // Number export offers three formats, with no HTML.
        QCOMPARE(save.offered,
                 (std::vector<EExport_Format>{EExport_Format::Xlsx, EExport_Format::Xls, EExport_Format::Txt}));
        QCOMPARE(dialogs.notices, QStringList{QStringLiteral("Exclusion Number List has been exported successfully.")});
        const auto rows = ReadSheetWithPython(save.path + QStringLiteral(".xlsx"));
        // The header row is followed by the numbers in the page's order.
        QCOMPARE(rows, (QList<QStringList>{{QStringLiteral("Exclusion Number")}, {QStringLiteral("111")},
                                            {QStringLiteral("222")}, {QStringLiteral("98765 43210")}}));
    }

    // Export of the sent items: the status choice and the date window pick the rows,
    // the save dialog offers the chosen format only. An unconfirmed record is its own
    // class: counted apart, never exported as a failure.
    void sentItemsExportWritesTheChosenRows()
    {
        const CSent_Items_Store store(paths.sentItems);
        // A record whose status is an error text, so it falls in the failed class.
        const CSent_Item failed = MakeSentItem(QStringLiteral("0999"), QStringLiteral("two\nlines"),
                                               QStringLiteral("Error : +CMS ERROR: 500"));
        // Two sent records, one failed and one unconfirmed, giving the counts 2, 1 and 1 checked
        // below.
        for (const CSent_Item &item : {MakeSentItem(QStringLiteral("111"), QStringLiteral("a"), kStatusSent), failed,
                                       MakeSentItem(QStringLiteral("333"), QStringLiteral("c"), kStatusUnconfirmed),
                                       MakeSentItem(QStringLiteral("222"), QStringLiteral("b"), kStatusSent)})
            QVERIFY(store.Append(item).ok());
        CFile_Dialog_Script dialogs;
        // The status window picks only the failed class.
        dialogs.statusClass = EExport_Status::Fal;
        dialogs.format = EExport_Format::Xlsx;
        dialogs.Install();
        CSave_Script save;
        // The path already ends in ".xlsx", so it is read back as it is.
        save.path = dir.filePath(QStringLiteral("failed.xlsx"));
        save.Install();
        CSent_Items dialog(nullptr, {paths.sentItems, {}, {}, ExportSentItemList});
        WaitLoaded(dialog);
        QCOMPARE(dialog.ClassCountsText(), QStringLiteral("Successful : 2    Failed : 1    Unconfirmed : 1"));
        dialog.Export();
        // The window is enabled again after the export.
        QVERIFY(dialog.isEnabled());
        // Only the format chosen in the option window is offered.
        QCOMPARE(save.offered, std::vector<EExport_Format>{EExport_Format::Xlsx});
        QCOMPARE(dialogs.notices, QStringList{QStringLiteral("Sent Items have been exported successfully.")});
        const auto rows = ReadSheetWithPython(save.path);
        // Only the failed record is written, under the four-column header; the unconfirmed record
        // is left out.
        QCOMPARE(rows, (QList<QStringList>{
                            {QStringLiteral("Number"), QStringLiteral("Message"), QStringLiteral("Date"),
                             QStringLiteral("Status")},
                            {failed.number, failed.message, failed.date, failed.status}}));
    }

    // The main window's commands: Use Exclusion Rules loads the lists in force, and
    // Sent Items hands records back to the recipient list.
    void mainWindowUsesTheStores()
    {
        // Uses the application's own data folder rather than `dir`, which is why the test wipes
        // and re-prepares that folder at the end.
        const CData_Paths &app = AppPaths();
        const auto exclusion = CExclusion_Store::ForPaths(app);
        QVERIFY(exclusion.CreateList(QStringLiteral("Team"), {QStringLiteral("98765 43210")}).ok());
        // "Team" is put in force with its number in spaced form.
        QVERIFY(exclusion.SaveInForce({QStringLiteral("Team")}).ok());
        QVERIFY(CSent_Items_Store(app.sentItems).Append(Item(1)).ok());

        CZENQ_Bulk_SMSDlg w;
        auto control = [&](int id) { return w.Control(id); };
        // Checking the exclusion box loads the lists in force. The unspaced number typed next is
        // refused, so it matches "98765 43210".
        qobject_cast<QCheckBox *>(control(ctl::kUseExclusion))->click();
        qobject_cast<QLineEdit *>(control(ctl::kNumberEntry))->setText(QStringLiteral("9876543210"));
        qobject_cast<QPushButton *>(control(ctl::kAdd))->click();
        QCOMPARE(answers.Last(), QStringLiteral("Entered number is in exclusion list."));

        // The runner handles the Sent Items window the button opens: it selects all, hands the
        // records over and closes.
        RunDialogsWith<CSent_Items>([](CSent_Items &d) {
            WaitLoaded(d);
            d.List()->selectAll();
            d.SendToComposer();
            d.reject();
        });
        qobject_cast<QPushButton *>(control(ctl::kSentItems))->click();
        QCOMPARE(answers.Last(), QStringLiteral("Selected sent items inserted in SMS Composer successfully."));
        // Item(1), number 1001, is now the first row of the session list.
        QCOMPARE(w.Session().list.Number(0), QStringLiteral("1001"));
        // The runner is cleared before the data folder is wiped and prepared again.
        CDialog_Runner::SetRunner({});
        QDir(app.dataFolder).removeRecursively();
        PrepareDataFolder(app);
    }
};

QTEST_MAIN(TestStoresDialogs)
#include "test_stores_dialogs.moc"
