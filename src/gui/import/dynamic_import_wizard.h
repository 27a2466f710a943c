/*
 * Declares the dynamic import wizard, its control ids and the mode and browse texts it shows. The
 * host passes a CSettings and two callbacks. runJob runs the import against the host's recipient
 * list and calls `done` afterwards. chooseFile supplies a path for "Browse". Control() and the
 * accessors expose widgets and state, and the three signals mark the end of each asynchronous
 * stage.
 */
#pragma once

#include "core/import/dynamic_messages.h"
#include "core/recipients/recipient_rules.h"

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QListWidget;
class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class CPlease_Wait_Dlg;

// Controls of the wizard, as Control() finds them.
namespace dynamic_ctl {
// These two ids reach the example buttons only through Control(). They are not registered on any
// group.
inline constexpr int kExampleOnModePage = 1133;
inline constexpr int kExampleOnTemplatePage = 1134;
// These two mode ids are also the ids of the buttons in the `modes` group.
inline constexpr int kModeColumns = 1150;
inline constexpr int kModeTemplate = 1243;
inline constexpr int kPath = 1154;
inline constexpr int kSheet = 1244;
inline constexpr int kNumberColumn = 1245;
inline constexpr int kMessageColumn = 1249;
inline constexpr int kNumberColumns = 1005;
inline constexpr int kSelectAll = 1062;
inline constexpr int kColumnTable = 1156;
inline constexpr int kTemplate = 1157;
} // namespace dynamic_ctl

// "Dynamic Message Import Wizard" (dialog 249): numbers with a message per row from
// one sheet, the message taken from a column or filled into a template.
class CDynamic_Import_Wizard : public QDialog
{
    Q_OBJECT
public:
    // The reading job gets the list to stage into; the host runs it on a worker
    // over its recipient list and calls `done` on the window's thread afterwards.
    using FList_Job = std::function<void(CRecipient_List &)>;
    using FRun_Job = std::function<void(FList_Job job, std::function<void()> done)>;
    using FChoose_File = std::function<QString(QWidget *parent)>;

    struct CSettings
    {
        CNumber_Checks checks;               // the window's options when the wizard opened
        // Null means no exclusion set. The import then checks against a default-constructed
        // CExclusion_Numbers.
        const CNumber_Set *exclusion = nullptr;
        // This must be non-null before Finish, which resets it and copies the job's counts into
        // it.
        ImportCounters *counters = nullptr;  // the shared counters the summary reports
    };

    // runJob must be callable, because Finish invokes it unchecked. chooseFile may be empty, in
    // which case Browse does nothing.
    CDynamic_Import_Wizard(QWidget *parent, CSettings settings, FRun_Job runJob, FChoose_File chooseFile);
    ~CDynamic_Import_Wizard() override;

    // Returns nullptr for an id that is not in dynamic_ctl.
    QWidget *Control(int id) const;
    QPushButton *DefaultButton() const { return nextButton; }
    QPushButton *CloseButton() const { return closeButton; }
    // The page number runs from 1 to 3, one more than the stack index.
    int Page() const { return page; }
    bool IsBusy() const { return busy; }
    // Opens a file as "Browse" does after the file dialog.
    void OpenFile(const QString &path);

    // While busy, reject does nothing, so the dialog stays open.
    void reject() override;

signals:
    // Emitted after a workbook open completes, whether or not it succeeded.
    void SheetsLoaded();
    // Emitted once ShowColumns has refilled every column control.
    void ColumnsLoaded();
    // Emitted just before the wizard accepts, after the import's reports.
    void ImportFinished();

private:
    QWidget *BuildModePage();
    QWidget *BuildFilePage();
    QWidget *BuildTemplatePage();
    QPushButton *ExampleButton(QWidget *page); // "Show me an Example"
    void ShowPage(int next);
    void OnNext();
    void OnBack();
    void OnSheetChosen(int index);
    void ShowColumns(const QStringList &captions, const QStringList &samples);
    void UseColumn();
    void Preview();
    void Finish();
    void SetBusy(bool on, const QString &text = {});
    EDynamic_Mode Mode() const;
    QString CheckFilePage() const;
    CDynamic_Choice MakeChoice() const;

    CSettings settings;
    FRun_Job runJob;
    FChoose_File chooseFile;
    // This is a shared pointer so that background work keeps the workbook alive while OpenFile
    // resets it.
    std::shared_ptr<CWorkbook_Source> source;
    std::shared_ptr<CImport_Error_Log> log;
    // These are the processed captions. Indexes into this list are what MakeChoice hands to the
    // import.
    QStringList captions;
    int page = 1;
    // Set only by SetBusy. While it is true, navigation, sheet choice and reject are ignored.
    bool busy = false;

    QStackedWidget *pages;
    QButtonGroup *modes;        // 1150, 1243
    QLineEdit *pathEdit;        // 1154
    QComboBox *sheetBox;        // 1244
    QComboBox *numberBox;       // 1245
    QComboBox *messageBox;      // 1249
    QListWidget *numberList;    // 1005
    QCheckBox *selectAll;       // 1062
    QWidget *columnModeArea, *templateModeArea;
    QTableWidget *columnTable;  // 1156
    QPlainTextEdit *templateEdit; // 1157
    QPushButton *nextButton, *closeButton;
    QPushButton *exampleOnModePage = nullptr, *exampleOnTemplatePage = nullptr; // 1133, 1134
    // The wait window owned by SetBusy. It is null when idle and during Finish.
    CPlease_Wait_Dlg *wait = nullptr;
};

// Shown under the column-mode option on page 1.
inline const QString kMsgModeColumns = QStringLiteral(
    "This option allows you to import contact numbers and their respective SMS texts directly from excel file. "
    "\n\nNote:\n1. Maximum of 50,000 records in a single sheet are supported at a time.\n2. Each message may be of "
    "maximum 1600 characters.");
// Shown under the template-mode option on page 1.
inline const QString kMsgModeTemplate = QStringLiteral(
    "This option allows you to create dynamic and personalized message for each contact by using data in various "
    "excel columns.\n\nNote:\n1. Maximum of 50,000 records in a single sheet are supported at a time.\n2. Each "
    "message may be of maximum 1600 characters.");
// The page 2 description in column mode. ShowPage swaps it with kMsgBrowseTemplate.
inline const QString kMsgBrowseColumns = QStringLiteral(
    "Browse the location of Excel file to import contact numbers and their respective SMS texts. \n\nNote:\n1. "
    "Maximum of 50,000 records in a single sheet are supported at a time.\n2. Each message may be of maximum 1600 "
    "characters.");
inline const QString kMsgBrowseTemplate = QStringLiteral(
    "Browse the location of Excel file which you want to use to create dynamic and personalized message for each "
    "contact by using data of its various columns.\n\nNote:\n1. Maximum of 50,000 records in a single sheet are "
    "supported at a time.\n2. Each message may be of maximum 1600 characters.");
