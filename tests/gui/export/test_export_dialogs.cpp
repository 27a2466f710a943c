/*
 * Tests the export windows and the export flow: the status-class choice, the date-range option
 * window, the saved-file notice and its open box, opening a file with a folder fallback, and
 * recipient-list exports through CExport_Flow. Message boxes are answered by CScripted_Answers,
 * and every open request goes to a CFile_Opener hook that records the URL and returns
 * openerAccepts. Save-dialog and notice hooks stand in for the user, and init resets the answers,
 * the recorded URLs and the opener's reply before each test.
 */
#include "gui/export/export_flow.h"
#include "gui/export/export_option_dlg.h"
#include "gui/export/exported_file.h"
#include "gui/export/open_export_log_dlg.h"
#include "gui/export/status_export_opt_dlg.h"
#include "gui_test_support.h"
#include "core/recipients/recipient_list.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Four columns, with dates in dd/MM/yyyy: one success on 10/03/2024 and one failure on 01/01/2024,
// so a successful row falls only in March.
CExport_Table SentItems()
{
    CExport_Table table(4);
    table.AddRow({QStringLiteral("1"), QString(), QStringLiteral("10/03/2024"), QStringLiteral("Message sent successfully.")});
    table.AddRow({QStringLiteral("2"), QString(), QStringLiteral("01/01/2024"), QStringLiteral("Error : +CMS ERROR: 500")});
    return table;
}

// Column layout for sent items with 4 columns, shared by the row-class and filter checks.
const CExport_Member_Info kSentInfo = ExportMemberInfo(EExport_Member::SentItems, 4);

} // namespace

class TestExportDialogs : public QObject
{
    Q_OBJECT

    CScripted_Answers answers;
    // Every URL passed to the opener hook, in call order.
    QList<QUrl> opened;
    // The hook's return value; false makes an open request fail, as openingFallsBackToTheFolder
    // needs.
    bool openerAccepts = true;

private slots:
    void init()
    {
        answers = {};
        answers.Install();
        opened.clear();
        openerAccepts = true;
        CFile_Opener::SetHook([this](const QUrl &url) {
            opened << url;
            return openerAccepts;
        });
    }

    void statusChoiceRefusesAClassWithoutRows()
    {
        const CExport_Table table = SentItems();
        CExport_Table successOnly(4);
        successOnly.AddRow({QStringLiteral("1"), QString(), QStringLiteral("10/03/2024"),
                            QStringLiteral("Message sent successfully.")});
        CStatus_Export_Opt dialog(nullptr, CStatus_Export_Opt::EForm::SentItems,
                                  [&](EExport_Status c) { return HasRowOfClass(successOnly, kSentInfo, c); });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Export"));
        QCOMPARE(dialog.StatusClass(), EExport_Status::All);
        dialog.SetStatusClass(EExport_Status::Fal);
        // An empty class is refused with a message and the window is not accepted; only one
        // message is asked across the whole test.
        dialog.accept();
        QCOMPARE(answers.Last(), QStringLiteral("There is no item for selected Export Option."));
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        dialog.SetStatusClass(EExport_Status::Suc);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(answers.asked.size(), 1);
    }

    void optionWindowOpensOnTheLastThirtyDays_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("en_US") << QStringLiteral("en_US");
        QTest::newRow("de_DE") << QStringLiteral("de_DE");
    }
    void optionWindowOpensOnTheLastThirtyDays()
    {
        QFETCH(QString, locale);
        // The locale applies only while the window is built and is reset to C straight after, yet
        // the pickers show dd/MM/yyyy in both locales. For example, 30 days back from 15/03/2024
        // is 14/02/2024, since February 2024 has 29 days.
        QLocale::setDefault(QLocale(locale));
        CExport_Option dialog(nullptr, EExport_Status::All, {}, QDate(2024, 3, 15));
        QLocale::setDefault(QLocale::c());
        QCOMPARE(dialog.StartPicker()->text(), QStringLiteral("14/02/2024"));
        QCOMPARE(dialog.EndPicker()->text(), QStringLiteral("15/03/2024"));
        QCOMPARE(dialog.Format(), EExport_Format::Txt);
        QVERIFY(dialog.FormatButton(EExport_Format::Txt)->isChecked());
        // CSV exists as a button but is both hidden and disabled.
        QVERIFY(!dialog.FormatButton(EExport_Format::Csv)->isVisibleTo(&dialog));
        QVERIFY(!dialog.FormatButton(EExport_Format::Csv)->isEnabled());
    }

    void optionWindowChecksTheRange()
    {
        const CExport_Table table = SentItems();
        CExport_Option dialog(nullptr, EExport_Status::Suc,
                              [&](const CExport_Filter &f) { return HasPassingRow(table, kSentInfo, f); },
                              QDate(2024, 3, 15));
        dialog.show();
        // The focus checks below need an active window.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // A start date after the end date is refused, and focus goes to the end picker.
        dialog.StartPicker()->setDate(QDate(2024, 3, 16));
        dialog.accept();
        QCOMPARE(answers.Last(), QStringLiteral("End date should be greater than or equal to Start date."));
        QVERIFY(dialog.EndPicker()->hasFocus());
        // Successful rows only outside the range: refused, the start picker focused.
        dialog.StartPicker()->setDate(QDate(2024, 1, 1));
        dialog.EndPicker()->setDate(QDate(2024, 1, 31));
        dialog.accept();
        QCOMPARE(answers.Last(), QStringLiteral("There is no record for selected duration."));
        QVERIFY(dialog.StartPicker()->hasFocus());
        QVERIFY(dialog.isVisible());
        // Equal dates are a range of one day.
        dialog.StartPicker()->setDate(QDate(2024, 3, 10));
        dialog.EndPicker()->setDate(QDate(2024, 3, 10));
        dialog.FormatButton(EExport_Format::Xlsx)->setChecked(true);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Format(), EExport_Format::Xlsx);
        QCOMPARE(dialog.Filter().from, std::optional<QDate>(QDate(2024, 3, 10)));
    }

    void noticeOpensTheFileOnlyWhenAsked_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("opens");
        QTest::newRow("ok, checked") << true << true << true;
        QTest::newRow("ok, unchecked") << false << true << false;
        QTest::newRow("cancel") << true << false << false;
    }
    void noticeOpensTheFileOnlyWhenAsked()
    {
        QFETCH(bool, checked);
        QFETCH(bool, ok);
        QFETCH(bool, opens);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xlsx"));
        // The file must exist, otherwise opening would take the "Does not exist." path.
        QFile(path).open(QIODevice::WriteOnly);
        QString shown;
        bool boxWasChecked = false;
        RunDialogsWith<COpen_Export_Log>([&](COpen_Export_Log &notice) {
            shown = notice.Message();
            // Records the box's state before the script changes it, to show that it starts
            // checked.
            boxWasChecked = notice.OpenBox()->isChecked();
            notice.OpenBox()->setChecked(checked);
            ok ? notice.accept() : notice.reject();
        });
        ShowExportedNotice(nullptr, QStringLiteral("Sent Items have been exported successfully."), path);
        QCOMPARE(shown, QStringLiteral("Sent Items have been exported successfully."));
        QVERIFY(boxWasChecked);
        // The file is opened only for OK with the box checked.
        QCOMPARE(opened, opens ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>{});
        // With no message given, the notice shows this default text.
        QCOMPARE(COpen_Export_Log(nullptr).Message(), QStringLiteral("File has been exported successfully."));
    }

    void openingFallsBackToTheFolder()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.xls"));
        // A missing file only shows "Does not exist." and asks the opener for nothing.
        OpenExportedFile(nullptr, path);
        QCOMPARE(answers.Texts(), QStringList{QStringLiteral("Does not exist.")});
        QVERIFY(opened.isEmpty());
        QFile(path).open(QIODevice::WriteOnly);
        openerAccepts = false;
        OpenExportedFile(nullptr, path);
        // When the opener refuses the file, a second request goes to the file's folder.
        QCOMPARE(opened, (QList<QUrl>{QUrl::fromLocalFile(path), QUrl::fromLocalFile(dir.path())}));
    }

    void recipientListExportWritesAndNotifies()
    {
        QTemporaryDir dir;
        CRecipient_List list;
        // The second cell starts with "=", which makes it formula-like text.
        list.InsertRow(0, {QStringLiteral("0123"), QStringLiteral("=1+1")});
        list.InsertRow(1, {QStringLiteral("456"), QString()});
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &formats) {
            // QCOMPARE returns from the function it sits in, so it is wrapped in a lambda that is
            // called at once; the hook itself must still return a choice.
            [&] { QCOMPARE(formats, (std::vector<EExport_Format>{EExport_Format::Xlsx, EExport_Format::Xls})); }();
            return CExport_Save_Choice{dir.filePath(QStringLiteral("list.txt")), EExport_Format::Xls};
        });
        RunDialogsWith<COpen_Export_Log>([](COpen_Export_Log &notice) { notice.accept(); });
        QWidget window;
        CExport_Flow command(&window);
        QSignalSpy finished(&command, &CExport_Flow::finished);
        QVERIFY(command.Start(RecipientListExportJob(list)));
        // The parent window stays disabled while the export runs and is enabled again once it
        // finishes.
        QVERIFY(!window.isEnabled());
        QVERIFY(finished.wait(20000));
        QVERIFY(window.isEnabled());
        // The format's extension is appended to the chosen name: list.txt becomes list.txt.xls.
        const QString written = dir.filePath(QStringLiteral("list.txt.xls"));
        QVERIFY(QFile::exists(written));
        // The accepted notice's box is checked by default, so the written file is opened.
        QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(written)});
        CExport_Save_Dialog::SetHook({});
    }

    void capacityQuestionAnsweredNoWritesNothing()
    {
        QTemporaryDir dir;
        CRecipient_List list;
        // Row 65535 down to 0, 65536 rows in all, each numbered 1000000 + i.
        for (int i = 65535; i >= 0; --i) // the top is where rows are cheap to add
            list.InsertRow(0, {QString::number(1000000 + i), QString()});
        CExport_Save_Dialog::SetHook([&](const std::vector<EExport_Format> &) {
            return CExport_Save_Choice{dir.filePath(QStringLiteral("big")), EExport_Format::Xls};
        });
        QWidget window;
        CExport_Flow command(&window);
        answers.script = {EMsg_Answer::No};
        // Answering No to the capacity question makes Start return false and leaves no file.
        QVERIFY(!command.Start(RecipientListExportJob(list)));
        QVERIFY(answers.Last().startsWith(QStringLiteral("Number of rows in table is greater than the capacity")));
        QCOMPARE(answers.asked.last().caption, QStringLiteral("Confirm"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("big.xls"))));
        RunDialogsWith<COpen_Export_Log>([](COpen_Export_Log &notice) { notice.reject(); });
        QSignalSpy finished(&command, &CExport_Flow::finished);
        // With no scripted answer left, the second Start goes ahead, and the outcome reports two
        // sheets.
        QVERIFY(command.Start(RecipientListExportJob(list)));
        QVERIFY(finished.wait(60000));
        // The first argument of the first finished emission, the export result.
        const auto written = finished.first().first().value<CResult_Of<CExport_Outcome>>();
        QCOMPARE(written.value.sheets, 2);
        CExport_Save_Dialog::SetHook({});
    }
};

// Registers the result type so the spy's QVariant can be read back with value<>().
Q_DECLARE_METATYPE(CResult_Of<CExport_Outcome>)

QTEST_MAIN(TestExportDialogs)
#include "test_export_dialogs.moc"
