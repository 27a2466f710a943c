#pragma once

#include "core/import/import_inserter.h"
#include "core/import/workbook_source.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

// Personalised messages: numbers from one sheet with a message per row, taken
// from a column (mode 0) or filled into a template with "<COL-n>" placeholders
// (mode 2).
enum class EDynamic_Mode { MessageColumn = 0, Template = 2 };

inline constexpr int kDynamicRowCap = 50000;   // rows per number column
inline constexpr int kDynamicMessageLimit = 1600;
inline constexpr int kProgressMessageLimit = 160;

// "<col-" and "<Col-" become "<COL-"; other spellings stay as typed.
QString NormalisePlaceholders(const QString &text);
// "<COL-n>" for the 1-based column n.
QString PlaceholderFor(int column);
// Fills a template from one row: "<COL-b+1>" becomes cell b, trimmed, for every
// column b below `columns`, in column order on the text produced so far.
QString FillTemplate(const QString &templ, const CSheet_Row &row, int columns);
// The preview: each placeholder filled with the column's sample, or its caption
// when the sample is empty.
QString PreviewTemplate(const QString &templ, const QStringList &captions, const QStringList &samples);

// The first `limit` UTF-16 units, one fewer when the cut would split a surrogate pair.
QString CutText(const QString &text, qsizetype limit);
// A message as the progress window shows it: at most 160 characters then "...".
QString ProgressMessageText(const QString &message);

struct CDynamic_Choice
{
    EDynamic_Mode mode = EDynamic_Mode::MessageColumn;
    int sheet = 0;
    std::vector<int> numberColumns; // 0-based, in column order
    int messageColumn = -1;         // mode 0
    QString templ;                  // mode 2
};

// What the progress window follows: the total (rows times number columns), the
// running count, and each accepted number with its message.
struct CDynamic_Progress
{
    std::function<void(quint64 total)> onTotal;
    std::function<void(quint64 done)> onCount;
    std::function<void(const QString &number, const QString &message)> onAccepted;
};

// Reads the sheet and stages one recipient per row and number column (at most
// 50,000 rows per column), messages cut to 1600 characters. A failed reading is
// logged under the method's prefix; a cancel clears the log.
bool ImportDynamicMessages(CWorkbook_Source &source, const CDynamic_Choice &choice, CImport_Inserter &inserter,
                           CImport_Error_Log &log, const CDynamic_Progress &progress = {},
                           const std::atomic_bool *cancel = nullptr);

// The wizard's page-2 checks in their order; empty when the page may be left.
struct CDynamic_Page_State
{
    bool hasSheetList = false;
    bool sheetChosen = false;
    int columnCount = 0;
    EDynamic_Mode mode = EDynamic_Mode::MessageColumn;
    bool numberColumnChosen = false;  // mode 0: drop-down; mode 2: any checked
    bool messageColumnChosen = false; // mode 0
};
QString CheckDynamicFilePage(const CDynamic_Page_State &state);

inline const QString kDynamicWizardTitle = QStringLiteral("Dynamic Message Import Wizard");
inline const QString kMsgNoSheetInFile = QStringLiteral("Please select a valid excel file there is no sheet.");
inline const QString kMsgSelectSheet = QStringLiteral("Please select a Sheet.");
inline const QString kMsgNoColumnInSheet = QStringLiteral("Please select a valid sheet there is no column.");
inline const QString kMsgSelectNumberColumn = QStringLiteral("Please select a column for Mobile number.");
inline const QString kMsgSelectMessageColumn = QStringLiteral("Please select a column for Message.");
inline const QString kMsgSelectRecordToContinue = QStringLiteral("Please select a record to continue.");
inline const QString kReadingExcelSheet = QStringLiteral("Reading Excel Sheet");
