/*
 * Builds the messages for a personalised import and stages them. ImportDynamicMessages reads the
 * chosen sheet once, up to the row cap, and settles the log through SettleSheetRead. It then walks
 * the kept rows once per number column, takes each row's message from a column or from
 * FillTemplate, and offers the number with the message cut by CutText to the inserter. Progress
 * calls report the total, every row visited and each accepted number with a shortened text. The
 * other functions fill placeholders for the preview and check the wizard's file page.
 */
#include "core/import/dynamic_messages.h"

#include "core/import/excel_import.h"

QString NormalisePlaceholders(const QString &text)
{
    QString out = text;
    // Only these two spellings are rewritten, so "<cOL-1>" stays literal and is never filled.
    out.replace(QStringLiteral("<col-"), QStringLiteral("<COL-"));
    out.replace(QStringLiteral("<Col-"), QStringLiteral("<COL-"));
    return out;
}

QString PlaceholderFor(int column) { return QStringLiteral("<COL-%1>").arg(column); }

QString FillTemplate(const QString &templ, const CSheet_Row &row, int columns)
{
    QString out = NormalisePlaceholders(templ);
    // A template with no placeholder comes back as it is, without walking the columns.
    if (!out.contains(QLatin1String("<COL-")))
        return out;
    // Replacement runs in column order over the text so far, so a cell that contains "<COL-3>" is
    // filled again in the column 3 pass; "<COL-10>" is untouched by the "<COL-1>" pass because the
    // ">" is part of the match.
    for (int b = 0; b < columns; ++b)
        out.replace(PlaceholderFor(b + 1), row.Cell(b).trimmed());
    return out;
}

QString PreviewTemplate(const QString &templ, const QStringList &captions, const QStringList &samples)
{
    QString out = NormalisePlaceholders(templ);
    for (qsizetype n = 0; n < captions.size(); ++n) {
        // Captions beyond the samples get an empty sample and show their caption; placeholders
        // past the captions stay as typed.
        const QString sample = n < samples.size() ? samples[n] : QString();
        out.replace(PlaceholderFor(int(n + 1)), sample.isEmpty() ? captions[n] : sample);
    }
    return out;
}

QString CutText(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    qsizetype cut = limit;
    // E.g. limit 5 with a high surrogate at index 4 cuts to 4 units, so a pair is never split and
    // the result is one unit short of `limit`.
    if (cut > 0 && text[cut - 1].isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString ProgressMessageText(const QString &message)
{
    // The "..." comes after the 160 units, so a shortened text is 163 units long, or 162 when
    // CutText drops a high surrogate.
    return message.size() > kProgressMessageLimit ? CutText(message, kProgressMessageLimit) + QStringLiteral("...")
                                                  : message;
}

namespace {

// The rows of the sheet up to the cap: every number column walks them again.
CResult ReadCappedRows(CWorkbook_Source &source, int sheet, std::vector<CSheet_Row> &rows, int &columns,
                       int &rowCount, const std::atomic_bool *cancel, bool &cancelled)
{
    // The rows are kept in memory because each number column walks them again.
    return source.ReadRecords(sheet, [&](CSheet_Row &&row) {
        if (cancel && cancel->load()) {
            cancelled = true;
            return false;
        }
        // The cap compares the row's sheet position: with 50,000 a row at sheetRow 49,999 is kept
        // and the one at 50,000 ends the reading.
        if (row.sheetRow >= kDynamicRowCap)
            return false;
        rows.push_back(std::move(row));
        return true;
    }, columns, rowCount);
}

} // namespace

bool ImportDynamicMessages(CWorkbook_Source &source, const CDynamic_Choice &choice, CImport_Inserter &inserter,
                           CImport_Error_Log &log, const CDynamic_Progress &progress, const std::atomic_bool *cancel)
{
    std::vector<CSheet_Row> rows;
    int columns = 0, rowCount = 0;
    bool cancelled = false;
    const CResult r = ReadCappedRows(source, choice.sheet, rows, columns, rowCount, cancel, cancelled);
    // A cancel or a failed read ends the import here with the log already settled.
    if (!SettleSheetRead(source, r, cancelled, log))
        return false;
    if (progress.onTotal)
        progress.onTotal(quint64(rowCount) * choice.numberColumns.size());
    quint64 done = 0;
    for (const int numberColumn : choice.numberColumns) {
        for (const CSheet_Row &row : rows) {
            // A cancel while staging returns false without touching the log; rows already offered
            // stay staged in the inserter.
            if (cancel && cancel->load())
                return false;
            if (progress.onCount)
                progress.onCount(++done);
            // A message column's cell is used untrimmed, while template cells are trimmed; the
            // number cell is always trimmed.
            const QString message = choice.mode == EDynamic_Mode::MessageColumn
                                        ? row.Cell(choice.messageColumn)
                                        : FillTemplate(choice.templ, row, columns);
            // The staged message is cut to 1600 units, while the progress window gets the uncut
            // message shortened to 160.
            const QString number =
                inserter.Offer(row.Cell(numberColumn).trimmed(), CutText(message, kDynamicMessageLimit));
            // An empty return means the inserter refused the number, so only accepted numbers
            // reach the progress window.
            if (!number.isEmpty() && progress.onAccepted)
                progress.onAccepted(number, ProgressMessageText(message));
        }
    }
    return true;
}

QString CheckDynamicFilePage(const CDynamic_Page_State &s)
{
    // The checks run in this order and the first failing one gives the message; in template mode a
    // missing number column gets the combined "no column or none selected" text.
    if (!s.hasSheetList)
        return kMsgNoSheetInFile;
    if (!s.sheetChosen)
        return kMsgSelectSheet;
    if (s.columnCount <= 0)
        return kMsgNoColumnInSheet;
    if (!s.numberColumnChosen)
        return s.mode == EDynamic_Mode::Template ? kMsgNoColumnOrNoneSelected : kMsgSelectNumberColumn;
    if (s.mode == EDynamic_Mode::MessageColumn && !s.messageColumnChosen)
        return kMsgSelectMessageColumn;
    return {};
}
