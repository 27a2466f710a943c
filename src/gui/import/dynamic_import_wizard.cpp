/*
 * Drives the dynamic message import through three stacked pages: the mode choice, the workbook and
 * column choice, and a template editor that only template mode reaches. Opening the workbook,
 * reading a sheet's captions and the final import are each given as a work/completion pair, to
 * CBackground_Job::Run or to the host's runJob. SetBusy blocks the dialog in the meantime. Results
 * travel back through shared pointers, and the work lambdas capture copies of source, log and
 * settings instead of reading members. The order that matters is OpenFile, then a sheet choice,
 * then ShowColumns filling `captions`. MakeChoice and Preview index into `captions`.
 */
#include "gui/import/dynamic_import_wizard.h"

#include "gui/widgets/background_job.h"
#include "gui/import/dynamic_progress_dlg.h"
#include "gui/import/error_report_dlg.h"
#include "gui/import/personalised_example_dlg.h"
#include "gui/widgets/dialog_runner.h"
#include "gui/widgets/message_box.h"
#include "gui/widgets/please_wait_dlg.h"

#include "core/import/import_request.h"
#include "core/import/import_summary.h"
#include "core/recipients/recipient_rules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

CDynamic_Import_Wizard::CDynamic_Import_Wizard(QWidget *parent, CSettings settings, FRun_Job runJob,
                                               FChoose_File chooseFile)
    : QDialog(parent), settings(settings), runJob(std::move(runJob)), chooseFile(std::move(chooseFile)),
      log(std::make_shared<CImport_Error_Log>()), pages(new QStackedWidget(this))
{
    setWindowTitle(kDynamicWizardTitle);
    auto *layout = new QVBoxLayout(this);
    // The stack's index is the page number minus one, which ShowPage relies on. This order must
    // stay mode, file, template.
    pages->addWidget(BuildModePage());
    pages->addWidget(BuildFilePage());
    pages->addWidget(BuildTemplatePage());
    layout->addWidget(pages);
    auto *buttons = new QHBoxLayout;
    closeButton = new QPushButton(QStringLiteral("Close"), this);
    nextButton = new QPushButton(QStringLiteral("Continue"), this);
    nextButton->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(closeButton);
    buttons->addWidget(nextButton);
    layout->addLayout(buttons);
    connect(nextButton, &QPushButton::clicked, this, &CDynamic_Import_Wizard::OnNext);
    connect(closeButton, &QPushButton::clicked, this, &CDynamic_Import_Wizard::OnBack);
    // This call must come after both buttons exist, because ShowPage sets their captions.
    ShowPage(1);
}

CDynamic_Import_Wizard::~CDynamic_Import_Wizard() = default;

QWidget *CDynamic_Import_Wizard::BuildModePage()
{
    auto *w = new QWidget(this);
    auto *grid = new QGridLayout(w);
    modes = new QButtonGroup(this);
    auto *columns = new QRadioButton(QStringLiteral("Import numbers and messages from Excel columns"), w);
    auto *personal = new QRadioButton(QStringLiteral("Create personalized messages from Excel columns"), w);
    // The button ids are the dynamic_ctl mode constants. Mode() compares checkedId() against them,
    // and Control() fetches the buttons by the same ids.
    modes->addButton(columns, dynamic_ctl::kModeColumns);
    modes->addButton(personal, dynamic_ctl::kModeTemplate);
    // The column mode starts checked, so Mode() is MessageColumn until the user picks otherwise.
    columns->setChecked(true);
    auto *d1 = new QLabel(kMsgModeColumns, w);
    auto *d2 = new QLabel(kMsgModeTemplate, w);
    d1->setWordWrap(true);
    d2->setWordWrap(true);
    grid->addWidget(columns, 0, 0);
    grid->addWidget(d1, 1, 0);
    grid->addWidget(personal, 2, 0);
    grid->addWidget(d2, 3, 0);
    exampleOnModePage = ExampleButton(w);
    grid->addWidget(exampleOnModePage, 4, 0, Qt::AlignLeft);
    return w;
}

QWidget *CDynamic_Import_Wizard::BuildFilePage()
{
    auto *w = new QWidget(this);
    auto *grid = new QGridLayout(w);
    auto *description = new QLabel(w);
    // ShowPage finds this label by its object name to swap its text between the column and
    // template descriptions.
    description->setObjectName(QStringLiteral("browseDescription"));
    description->setWordWrap(true);
    grid->addWidget(description, 0, 0, 1, 3);
    pathEdit = new QLineEdit(w);
    // The path field is read-only, so only OpenFile writes it, and only once the file has been
    // found to exist.
    pathEdit->setReadOnly(true);
    auto *browse = new QPushButton(QStringLiteral("Browse"), w);
    grid->addWidget(pathEdit, 1, 0, 1, 2);
    grid->addWidget(browse, 1, 2);
    connect(browse, &QPushButton::clicked, this, [this] {
        // With no chooser installed, or when the chooser returns an empty path, Browse does
        // nothing.
        const QString path = chooseFile ? chooseFile(this) : QString();
        if (!path.isEmpty())
            OpenFile(path);
    });
    sheetBox = new QComboBox(w);
    grid->addWidget(new QLabel(QStringLiteral("Sheet"), w), 2, 0);
    grid->addWidget(sheetBox, 2, 1, 1, 2);
    // QComboBox::activated fires only on a user choice, not on setCurrentIndex. OpenFile therefore
    // calls OnSheetChosen itself when it picks the only sheet.
    connect(sheetBox, &QComboBox::activated, this, &CDynamic_Import_Wizard::OnSheetChosen);

    columnModeArea = new QWidget(w);
    auto *cm = new QGridLayout(columnModeArea);
    numberBox = new QComboBox(columnModeArea);
    messageBox = new QComboBox(columnModeArea);
    cm->addWidget(new QLabel(QStringLiteral("Mobile number column"), columnModeArea), 0, 0);
    cm->addWidget(numberBox, 0, 1);
    cm->addWidget(new QLabel(QStringLiteral("Message column"), columnModeArea), 1, 0);
    cm->addWidget(messageBox, 1, 1);
    grid->addWidget(columnModeArea, 3, 0, 1, 3);

    templateModeArea = new QWidget(w);
    auto *tm = new QVBoxLayout(templateModeArea);
    numberList = new QListWidget(templateModeArea);
    selectAll = new QCheckBox(QStringLiteral("Select All"), templateModeArea);
    tm->addWidget(new QLabel(QStringLiteral("Mobile number columns"), templateModeArea));
    tm->addWidget(numberList);
    tm->addWidget(selectAll);
    grid->addWidget(templateModeArea, 4, 0, 1, 3);
    // clicked is not emitted by setChecked, so the itemChanged handler below can update this box
    // without re-entering this loop. Each setCheckState here does fire itemChanged, and the box is
    // recomputed each time.
    connect(selectAll, &QCheckBox::clicked, this, [this](bool on) {
        for (int i = 0; i < numberList->count(); ++i)
            numberList->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    });
    connect(numberList, &QListWidget::itemChanged, this, [this] {
        // "Select All" shows checked only when the list is non-empty and every item is checked.
        // For example, with 3 items of which 2 are checked the loop stops at the first unchecked
        // one and clears the box. With 0 items it stays clear.
        bool all = numberList->count() > 0;
        for (int i = 0; i < numberList->count() && all; ++i)
            all = numberList->item(i)->checkState() == Qt::Checked;
        selectAll->setChecked(all);
    });
    return w;
}

QWidget *CDynamic_Import_Wizard::BuildTemplatePage()
{
    auto *w = new QWidget(this);
    auto *layout = new QVBoxLayout(w);
    // Column 2 holds each column's placeholder, which UseColumn inserts. Column 3 is hidden and
    // holds the sample value that Preview fills in.
    columnTable = new QTableWidget(0, 4, w);
    columnTable->setHorizontalHeaderLabels({QStringLiteral("S.No."), QStringLiteral("Column Title"),
                                            QStringLiteral("Represent as"), QStringLiteral("Column Value")});
    columnTable->setColumnWidth(0, 60);
    columnTable->setColumnWidth(1, 300);
    columnTable->setColumnWidth(2, 100);
    columnTable->setColumnHidden(3, true);
    columnTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    columnTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // The cells are never editable, so the placeholders and samples stay exactly as ShowColumns
    // wrote them.
    columnTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(columnTable);
    layout->addWidget(new QLabel(QStringLiteral("Please create dynamic message here :"), w));
    templateEdit = new QPlainTextEdit(w);
    layout->addWidget(templateEdit);
    auto *row = new QHBoxLayout;
    auto *use = new QPushButton(QStringLiteral("Use Column"), w);
    auto *preview = new QPushButton(QStringLiteral("Preview"), w);
    row->addWidget(use);
    row->addWidget(preview);
    row->addStretch();
    exampleOnTemplatePage = ExampleButton(w);
    row->addWidget(exampleOnTemplatePage);
    layout->addLayout(row);
    connect(use, &QPushButton::clicked, this, &CDynamic_Import_Wizard::UseColumn);
    // A double-click inserts a column just as "Use Column" does. Both go through the same
    // selection check.
    connect(columnTable, &QTableWidget::cellDoubleClicked, this, &CDynamic_Import_Wizard::UseColumn);
    connect(preview, &QPushButton::clicked, this, &CDynamic_Import_Wizard::Preview);
    return w;
}

QPushButton *CDynamic_Import_Wizard::ExampleButton(QWidget *page)
{
    // Each page gets its own button instance, and both open the same modal example dialog.
    auto *button = new QPushButton(kExampleButton, page);
    connect(button, &QPushButton::clicked, this, [this] {
        CPersonalised_Example_Dlg example(this);
        CDialog_Runner::Run(example);
    });
    return button;
}

// Maps a dynamic_ctl id to its widget. The two mode ids go through the button group, and any id
// not listed returns nullptr.
QWidget *CDynamic_Import_Wizard::Control(int id) const
{
    switch (id) {
    using namespace dynamic_ctl;
    case kExampleOnModePage: return exampleOnModePage;
    case kExampleOnTemplatePage: return exampleOnTemplatePage;
    case kModeColumns: case kModeTemplate: return modes->button(id);
    case kPath: return pathEdit;
    case kSheet: return sheetBox;
    case kNumberColumn: return numberBox;
    case kMessageColumn: return messageBox;
    case kNumberColumns: return numberList;
    case kSelectAll: return selectAll;
    case kColumnTable: return columnTable;
    case kTemplate: return templateEdit;
    default: return nullptr;
    }
}

EDynamic_Mode CDynamic_Import_Wizard::Mode() const
{
    // Any checkedId other than kModeTemplate gives MessageColumn, including -1 when no button is
    // checked.
    return modes->checkedId() == dynamic_ctl::kModeTemplate ? EDynamic_Mode::Template : EDynamic_Mode::MessageColumn;
}

void CDynamic_Import_Wizard::ShowPage(int next)
{
    page = next;
    pages->setCurrentIndex(next - 1);
    // Mode is read again on each page change because Back can return to page 1, where the user may
    // change it.
    const bool personal = Mode() == EDynamic_Mode::Template;
    if (next == 2) {
        findChild<QLabel *>(QStringLiteral("browseDescription"))->setText(personal ? kMsgBrowseTemplate : kMsgBrowseColumns);
        columnModeArea->setVisible(!personal);
        templateModeArea->setVisible(personal);
    }
    // The captions follow what OnNext will do next. Page 1 gives "Continue". Page 2 gives "Next"
    // in template mode, because page 3 follows, and "Finish" otherwise. Page 3 gives "Finish".
    nextButton->setText(next == 1 ? QStringLiteral("Continue")
                        : (next == 2 && personal) ? QStringLiteral("Next")
                                                  : QStringLiteral("Finish"));
    closeButton->setText(next == 1 ? QStringLiteral("Close") : QStringLiteral("Back"));
}

void CDynamic_Import_Wizard::OnBack()
{
    // While work is running both buttons are ignored, even though the dialog is also disabled.
    if (busy)
        return;
    // On page 1 "Close" leaves the wizard directly, going past this class's reject override, which
    // is safe because busy was checked above. On later pages it steps back one page.
    if (page == 1)
        QDialog::reject();
    else
        ShowPage(page - 1);
}

// Escape and the window's close button also end up here, so the wizard cannot be dismissed while a
// job is using it.
void CDynamic_Import_Wizard::reject()
{
    if (!busy)
        QDialog::reject();
}

void CDynamic_Import_Wizard::SetBusy(bool on, const QString &text)
{
    busy = on;
    setEnabled(!on);
    // Any earlier wait window is deleted first (deleting nullptr does nothing). A new one appears
    // only when turning busy on with a non-empty text, so Finish's SetBusy(true) shows no wait
    // window beside its own progress dialog.
    delete wait;
    wait = on && !text.isEmpty() ? new CPlease_Wait_Dlg(this, text) : nullptr;
    if (wait)
        wait->show();
}

void CDynamic_Import_Wizard::OpenFile(const QString &path)
{
    // A missing file leaves the previous path, sheets and columns untouched.
    if (!QFileInfo::exists(path)) {
        CMessage_Box::Warn(this, kMsgFileMissing);
        return;
    }
    pathEdit->setText(path);
    sheetBox->clear();
    numberBox->clear();
    messageBox->clear();
    numberList->clear();
    captions.clear();
    // All earlier sheets, columns and the previous source are dropped before reading, so a failed
    // open leaves nothing from the old workbook to choose.
    source.reset();
    log->Clear();
    SetBusy(true, kMsgPleaseWait);
    // The work side fills this holder and the completion side moves the result out of it. Sharing
    // it lets both lambdas reach the result without storing it in a member from the work side.
    auto opened = std::make_shared<std::unique_ptr<CWorkbook_Source>>();
    CBackground_Job::Run(this, [opened, path, log = log] { *opened = OpenWorkbookByMethods(path, *log); },
                         [this, opened] {
                             SetBusy(false);
                             // A null source means opening failed. The error log the work filled
                             // is then shown instead of a sheet list.
                             source = std::move(*opened);
                             if (source) {
                                 sheetBox->addItems(source->SheetNames());
                                 // No sheet is preselected, so CheckFilePage refuses to go on
                                 // until the user picks a sheet.
                                 sheetBox->setCurrentIndex(-1);
                             } else {
                                 ShowImportErrorReport(this, log->Text());
                             }
                             // SheetsLoaded fires on failure too, after the report.
                             emit SheetsLoaded();
                             // A workbook of one sheet leaves nothing to choose: its columns follow.
                             if (source && sheetBox->count() == 1) {
                                 sheetBox->setCurrentIndex(0);
                                 OnSheetChosen(0);
                             }
                         });
}

void CDynamic_Import_Wizard::OnSheetChosen(int index)
{
    // The choice is ignored with no workbook open, for an index of -1, or while another job runs.
    if (!source || index < 0 || busy)
        return;
    SetBusy(true, kMsgPleaseWait);
    auto names = std::make_shared<QStringList>();
    auto samples = std::make_shared<QStringList>();
    // `src` copies the shared pointer, so the workbook outlives the job even if OpenFile resets
    // `source` meanwhile.
    CBackground_Job::Run(this, [src = source, index, names, samples] {
        // If the captions cannot be read, both lists go back empty, and ShowColumns then clears
        // every column control and the table.
        if (!src->Captions(index, *names).ok()) {
            names->clear();
            return;
        }
        // A sample value per column: the first row below the captions.
        const qsizetype skip = src->Method() == u"XML" ? 1 : 0;
        qsizetype seen = 0;
        int columns = 0, rows = 0;
        // The callback returns true while passing over skipped records. It takes one cell per
        // caption from the next record and then returns false, so `samples` holds at most one row.
        src->ReadRecords(index, [&](CSheet_Row &&row) {
            if (seen++ < skip)
                return true;
            for (qsizetype c = 0; c < names->size(); ++c)
                *samples << row.Cell(int(c));
            return false;
        }, columns, rows);
    }, [this, names, samples] {
        SetBusy(false);
        ShowColumns(*names, *samples);
    });
}

void CDynamic_Import_Wizard::ShowColumns(const QStringList &raw, const QStringList &samples)
{
    // The lists are filled from the processed `captions`, not from `raw`. Every later index, in
    // MakeChoice, Preview and the table, refers to this list.
    captions = ColumnListCaptions(raw);
    numberBox->clear();
    messageBox->clear();
    numberList->clear();
    numberBox->addItems(captions);
    messageBox->addItems(captions);
    // Both combos start with no choice, so CheckFilePage can tell a real choice from the default.
    numberBox->setCurrentIndex(-1);
    messageBox->setCurrentIndex(-1);
    // Blocking itemChanged stops the "Select All" handler from running once per new item. The box
    // is then cleared explicitly below.
    const QSignalBlocker block(numberList);
    for (const QString &caption : captions) {
        auto *item = new QListWidgetItem(caption, numberList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    selectAll->setChecked(false);
    columnTable->setRowCount(int(captions.size()));
    for (int n = 0; n < captions.size(); ++n) {
        columnTable->setItem(n, 0, new QTableWidgetItem(QString::number(n + 1)));
        columnTable->setItem(n, 1, new QTableWidgetItem(captions[n]));
        // Placeholders are numbered from 1. The first caption, row n = 0, gets PlaceholderFor(1).
        columnTable->setItem(n, 2, new QTableWidgetItem(PlaceholderFor(n + 1)));
        // If there are fewer samples than captions, including when the sample read returned
        // nothing, the extra rows get an empty value.
        columnTable->setItem(n, 3, new QTableWidgetItem(n < samples.size() ? samples[n] : QString()));
    }
    emit ColumnsLoaded();
}

// Gathers the page's choices into a CDynamic_Page_State for CheckDynamicFilePage. An empty result
// means the page may be left, and any other text is the refusal shown to the user.
QString CDynamic_Import_Wizard::CheckFilePage() const
{
    CDynamic_Page_State state;
    state.hasSheetList = sheetBox->count() > 0;
    state.sheetChosen = sheetBox->currentIndex() >= 0;
    state.columnCount = int(captions.size());
    state.mode = Mode();
    if (state.mode == EDynamic_Mode::MessageColumn) {
        state.numberColumnChosen = numberBox->currentIndex() >= 0;
        state.messageColumnChosen = messageBox->currentIndex() >= 0;
    } else {
        // In template mode one checked number column is enough. The message column does not apply
        // there.
        for (int i = 0; i < numberList->count(); ++i)
            state.numberColumnChosen = state.numberColumnChosen || numberList->item(i)->checkState() == Qt::Checked;
    }
    return CheckDynamicFilePage(state);
}

void CDynamic_Import_Wizard::OnNext()
{
    if (busy)
        return;
    // Page 1 always moves to page 2. The mode is only acted on once the file page is checked.
    if (page == 1)
        return ShowPage(2);
    if (page == 2) {
        if (const QString refusal = CheckFilePage(); !refusal.isEmpty()) {
            CMessage_Box::Inform(this, refusal);
            return;
        }
        if (Mode() == EDynamic_Mode::Template)
            return ShowPage(3);
        return Finish();
    }
    // Page 3 is reached only in template mode, and it finishes only with a non-empty template.
    if (templateEdit->toPlainText().isEmpty()) {
        CMessage_Box::Inform(this, kMsgEnterText);
        return;
    }
    Finish();
}

void CDynamic_Import_Wizard::UseColumn()
{
    const int row = columnTable->currentRow();
    // The current row alone is not enough: nothing may be selected while the current row is still
    // set, for instance after the selection is cleared. Both must hold.
    if (row < 0 || columnTable->selectedItems().isEmpty()) {
        CMessage_Box::Inform(this, kMsgSelectRecordToContinue);
        return;
    }
    templateEdit->textCursor().insertText(columnTable->item(row, 2)->text()); // replaces a selection
    // Focus goes back to the editor so the user can keep typing after the inserted placeholder.
    templateEdit->setFocus();
}

void CDynamic_Import_Wizard::Preview()
{
    const QString text = templateEdit->toPlainText();
    if (text.isEmpty()) {
        CMessage_Box::Inform(this, kMsgEnterText);
        return;
    }
    QStringList samples;
    // The samples come from the hidden column 3 in row order, which is the order of `captions`, so
    // PreviewTemplate receives matching lists.
    for (int n = 0; n < columnTable->rowCount(); ++n)
        samples << columnTable->item(n, 3)->text();
    CMessage_Box::Inform(this, PreviewTemplate(text, captions, samples));
}

CDynamic_Choice CDynamic_Import_Wizard::MakeChoice() const
{
    CDynamic_Choice choice;
    choice.mode = Mode();
    choice.sheet = sheetBox->currentIndex();
    if (choice.mode == EDynamic_Mode::MessageColumn) {
        // In column mode both indexes point into `captions`. Here a single number column is
        // wrapped in the list.
        choice.numberColumns = {numberBox->currentIndex()};
        choice.messageColumn = messageBox->currentIndex();
    } else {
        // In template mode the list holds every checked row index in list order. For example, with
        // items 0 and 2 checked, numberColumns is {0, 2}.
        for (int i = 0; i < numberList->count(); ++i) {
            if (numberList->item(i)->checkState() == Qt::Checked)
                choice.numberColumns.push_back(i);
        }
        // The composer's line breaks: CR LF in every text the rows hold.
        choice.templ = ComposerTextFromEditor(templateEdit->toPlainText());
    }
    return choice;
}

void CDynamic_Import_Wizard::Finish()
{
    // The choice is taken before SetBusy disables the widgets, and it is copied into the job by
    // value.
    const CDynamic_Choice choice = MakeChoice();
    // `settings.counters` must be non-null: it is reset here and overwritten when the job is done.
    settings.counters->Reset();
    log->Clear();
    SetBusy(true);
    auto *progress = new CDynamic_Progress_Dlg(this);
    progress->show();
    // `staged` and `counted` are written by the job and read by `done`, so each side holds the
    // same shared object.
    auto staged = std::make_shared<qsizetype>(0);
    auto counted = std::make_shared<ImportCounters>();
    // The job captures a copy of the settings rather than `this`, so it reads the options as they
    // were at Finish.
    const CSettings s = settings;
    FList_Job job = [src = source, choice, s, log = log, progress, staged, counted](CRecipient_List &list) {
        const CImport_Request request = CImport_Request::ForMainWindow(s.checks.skipDuplicates, s.checks.useExclusion, {}, 0);
        CExclusion_Numbers none;
        // When no exclusion set was given, a default-constructed CExclusion_Numbers is passed
        // instead.
        CImport_Inserter inserter(list, request, s.exclusion ? *s.exclusion : none, *counted);
        CDynamic_Progress hooks;
        // These hooks call the progress dialog's setters, which that dialog declares safe to call
        // from the worker.
        hooks.onTotal = [progress](quint64 t) { progress->SetTotal(t); };
        hooks.onCount = [progress](quint64 n) { progress->SetCount(n); };
        hooks.onAccepted = [progress](const QString &n, const QString &m) { progress->SetAccepted(n, m); };
        ImportDynamicMessages(*src, choice, inserter, *log, hooks);
        *staged = inserter.Staged();
        list.CommitStaged();
    };
    // runJob must be set, because it is called here without a check.
    runJob(job, [this, progress, staged, counted] {
        // The progress dialog is deleted only in `done`, after the job that posts into it has
        // ended.
        delete progress;
        SetBusy(false);
        *settings.counters = *counted;
        // An outcome notice appears only when nothing was staged. The error report that follows
        // shows only if the log holds text.
        if (*staged == 0)
            CMessage_Box::Inform(this, ImportOutcomeText(EImport_Owner::MainWindow, *counted));
        ShowImportErrorReport(this, log->Text());
        emit ImportFinished();
        // The wizard closes by calling QDialog::accept once the job is done.
        QDialog::accept();
    });
}
