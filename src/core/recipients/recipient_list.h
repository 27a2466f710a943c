#pragma once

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
};

// The numbers of the exclusion lists in force. Empty until the exclusion lists
// are loaded.
class CExclusion_Numbers : public CNumber_Set
{
public:
    bool ContainsNumber(const QString &number) const override { return numbers.contains(number); }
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
// Rows are stored bottom-up: the common insertions (a typed number, an imported
// block) go to the top, which is then an append.
class CRecipient_List : public CNumber_Set
{
public:
    qsizetype RowCount() const { return qsizetype(stored.size()); }
    const CRecipient_Row &Row(qsizetype i) const { return stored[stored.size() - 1 - size_t(i)]; }
    const QString &Number(qsizetype i) const { return Row(i).number; }
    const QString &Message(qsizetype i) const { return Row(i).message; }

    // Whole-text equality with any row, staged rows included.
    bool ContainsNumber(const QString &number) const override { return index.contains(number); }

    void InsertRow(qsizetype position, CRecipient_Row row);
    void SetNumber(qsizetype i, const QString &number);
    void SetMessage(qsizetype i, const QString &message);
    void Clear();

    // A block of an import or paste: staged rows count for the duplicate look-up
    // at once and land at the top, in staging order, on CommitStaged.
    void StageRow(CRecipient_Row row);
    qsizetype StagedCount() const { return qsizetype(staged.size()); }
    qsizetype CommitStaged();

    // Removes the masked rows; returns how many went.
    qsizetype RemoveRows(const CRow_Mask &selected);

    bool HasBlankMessage() const;
    // Writes the message into the rows the mode names; returns how many were written.
    qsizetype ApplyMessage(EApply_Mode mode, const QString &message, const CRow_Mask &selected = {});
    QStringList Numbers(const CRow_Mask &selected) const;

    void Reserve(qsizetype rows) { stored.reserve(size_t(rows)); index.reserve(rows); }
    // Room for a block about to be staged.
    void ReserveStaged(qsizetype rows)
    {
        staged.reserve(size_t(rows));
        index.reserve(RowCount() + rows);
    }

private:
    void IndexAdd(const QString &number) { ++index[number]; }
    void IndexRemove(const QString &number);
    static bool IsSelected(const CRow_Mask &mask, qsizetype row)
    {
        return row < qsizetype(mask.size()) && mask[size_t(row)] != 0;
    }

    std::vector<CRecipient_Row> stored; // bottom row first
    std::vector<CRecipient_Row> staged;
    QHash<QString, quint32> index;      // number -> rows holding it
};
