#pragma once

#include "core/app/product.h"
#include "core/recipients/import_counters.h"
#include "core/recipients/recipient_list.h"

#include <QString>

// The flags every way of adding recipients takes from the main window's options.
struct CNumber_Checks
{
    bool skipDuplicates = false; // "Skip Duplicate Numbers"
    bool useExclusion = false;   // "Use Exclusion Rules"
};

// The one validation routine for adding recipients. Returns the normalised number,
// or an empty text with `error` set. Counts into `counters` as the import summary
// reports them: a number that is both a duplicate and excluded counts as skipped only.
QString ValidateRecipientNumber(const CNumber_Set &target, const QString &raw, QString &error,
                                const CNumber_Checks &checks, const CNumber_Set &exclusion,
                                ImportCounters &counters);

// ValidateRecipientNumber for a non-empty text that packs as a plain number
// (CNumber_Key): the same outcome and counting, without building the text.
// True when the number is accepted.
bool AcceptPackedNumber(const CNumber_Set &target, CNumber_Key key, const CNumber_Checks &checks,
                        const CNumber_Set &exclusion, ImportCounters &counters);

// The row editor's checks for a changed number (the typed text is not normalised;
// it is stored as typed). Returns the refusal text, or an empty text to accept.
// An unchanged number is accepted without checks.
QString CheckEditedNumber(const CNumber_Set &list, const QString &original, const QString &typed,
                          const CNumber_Checks &checks, const CNumber_Set &exclusion);

// A typed or pasted block: lines split at line feeds, cells at tabs; each cell is
// validated and accepted numbers are staged in source order with `message`.
// The caller commits them to the top of the list. Returns the count staged.
qsizetype StagePastedNumbers(CRecipient_List &list, QStringView text, const QString &message,
                             const CNumber_Checks &checks, const CNumber_Set &exclusion,
                             ImportCounters &counters);

// "Total Numbers : %d".
QString TotalNumbersText(qsizetype rows);

// The row-insertion rule for the last applied message: it takes the composer text
// when it is still empty and the composer holds text.
void NoteRowInserted(QString &appliedMessage, const QString &composerText);

// The counting of the composer and of every message box with a counter.
inline constexpr int kComposerLimit = 1600;
// UTF-16 code units, so a character outside the BMP counts as 2.
inline int ComposerCharacterCount(const QString &text) { return int(text.size()); }
QString CharactersText(int count); // "%d Characters"

// Composer line breaks are CR LF pairs in every text the rows and the engine see.
QString ComposerTextFromEditor(const QString &editorText);
QString EditorTextFromComposer(const QString &composerText);

// The column caption of an exclusion list wherever one is shown or exported.
inline const QString kExclusionNumberHeader = QStringLiteral("Exclusion Number");

// Common refusals of the list commands.
inline const QString kMsgListEmpty = QStringLiteral("Current list is empty.");
inline const QString kMsgSelectRecord =
    QStringLiteral("Please select a record from the current list to continue.");
inline const QString kMsgEnterText = QStringLiteral("Please enter some text message.");
inline const QString kMsgNoBlank = QStringLiteral("There is no blank message in the current list.");
inline const QString kMsgPendingNumber = QStringLiteral("Please insert entered number to the list.");
inline const QString kMsgNoItemToInsert = QStringLiteral("No item to insert in list.");
inline const QString kMsgClearAllQuestion = QStringLiteral(
    "This option will clear the entire list contents. Are you sure you want to continue "
    "clearing the entire list?");
inline const QString kMsgReplaceOrAppend = QStringLiteral(
    "The current list already contains some data.\n\nPress \u2018Yes\u2019 to continue with "
    "clearing the existing fields and replace with new data or press \u2018No\u2019 to append "
    "the new data in the current list.\n\nDo you want to clear the existing data in the list?");

// The confirmation of each apply mode, and of Update Selected Messages.
QString ApplyQuestionText(EApply_Mode mode);
inline const QString kMsgUpdateSelectedQuestion = QStringLiteral(
    "This action will copy the above message to the selected numbers in the list. The "
    "messages of rest of the numbers remain unchanged.\n\nAre you sure you want to continue?");
