#pragma once

#include "core/recipients/number_index.h"
#include "core/recipients/number_key.h"
#include "core/recipients/shared_texts.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

// One recipient: the normalised number and the text it will receive (may be empty,
// a "blank list item").
struct CRecipient_Row
{
    QString number;
    QString message;
    bool operator==(const CRecipient_Row &) const = default;
};

// A selection handed over from a view: one entry per row in display order,
// non-zero for a selected row. Shorter masks leave the remaining rows unselected.
using CRow_Mask = std::vector<quint8>;

// Something numbers are looked up in: the recipient list, an exclusion set.
class CNumber_Set
{
public:
    virtual ~CNumber_Set() = default;
    virtual bool ContainsNumber(const QString &number) const = 0;
    // The same look-up for a packed number; sets that can answer without the text do.
    virtual bool ContainsKey(CNumber_Key key) const { return ContainsNumber(key.Text()); }
};

// The numbers of the exclusion lists in force. Empty until the exclusion lists
// are loaded.
class CExclusion_Numbers : public CNumber_Set
{
public:
    bool ContainsNumber(const QString &number) const override { return numbers.contains(number); }
    bool ContainsKey(CNumber_Key key) const override { return !numbers.isEmpty() && ContainsNumber(key.Text()); }
    void Replace(const QStringList &list);
    void Clear() { numbers.clear(); }
    qsizetype Size() const { return numbers.size(); }

private:
    QSet<QString> numbers;
};

// Which rows "Apply this message to list items" writes.
enum class EApply_Mode { AllRows = 0, SelectedRows = 1, BlankRows = 2 };

// The recipient rows in display order (which is sending order), with a count per
// number so that the duplicate look-up stays constant-time at a million rows.
// A row is 12 bytes: its number packed into one value (the rare number that does
// not pack is kept in a side table) and the id of its message, which rows share.
// Rows are stored bottom-up: the common insertions (a typed number, an imported
// block) go to the top, which is then an append.
class CRecipient_List : public CNumber_Set
{
public:
    qsizetype RowCount() const { return qsizetype(codes.size()); }
    CRecipient_Row Row(qsizetype i) const { return {Number(i), Message(i)}; }
    QString Number(qsizetype i) const { return NumberText(codes[Stored(i)]); }
    const QString &Message(qsizetype i) const { return messages.Text(messageIds[Stored(i)]); }

    // Whole-text equality with any row, staged rows included.
    bool ContainsNumber(const QString &number) const override;
    bool ContainsKey(CNumber_Key key) const override { return index.Contains(key.Code()); }

    void InsertRow(qsizetype position, CRecipient_Row row);
    void SetNumber(qsizetype i, const QString &number);
    void SetMessage(qsizetype i, const QString &message);
    void Clear();

    // A block of an import or paste: staged rows count for the duplicate look-up
    // at once and land at the top, in staging order, on CommitStaged.
    void StageRow(const CRecipient_Row &row);
    void StageKey(CNumber_Key key, const QString &message); // a packed number
    qsizetype StagedCount() const { return qsizetype(stagedCodes.size()); }
    qsizetype CommitStaged();

    // Removes the masked rows; returns how many went.
    qsizetype RemoveRows(const CRow_Mask &selected);

    bool HasBlankMessage() const;
    // Writes the message into the rows the mode names; returns how many were written.
    qsizetype ApplyMessage(EApply_Mode mode, const QString &message, const CRow_Mask &selected = {});
    QStringList Numbers(const CRow_Mask &selected) const;

    void Reserve(qsizetype rows);
    // Room for a block about to be staged.
    void ReserveStaged(qsizetype rows);

private:
    size_t Stored(qsizetype i) const { return codes.size() - 1 - size_t(i); }
    static bool IsSide(quint64 code) { return (code & kSideBit) != 0; }
    QString NumberText(quint64 code) const;
    quint64 TakeNumber(const QString &number); // packs or stores in the side table, indexes it
    void ReleaseNumber(quint64 code);          // un-indexes, frees a side entry
    static bool IsSelected(const CRow_Mask &mask, qsizetype row)
    {
        return row < qsizetype(mask.size()) && mask[size_t(row)] != 0;
    }

    static constexpr quint64 kSideBit = quint64(1) << 63;

    std::vector<quint64> codes;       // bottom row first: packed number, or kSideBit | side id
    std::vector<quint32> messageIds;  // parallel to codes
    std::vector<quint64> stagedCodes;
    std::vector<quint32> stagedMessageIds;
    CNumber_Index index;              // packed numbers -> rows holding them
    CShared_Texts messages;
    CShared_Texts sideNumbers;        // numbers that do not pack, one entry a row
    QHash<QString, quint32> sideIndex; // their texts -> rows holding them
};
