#include "recipients/recipient_list.h"

#include <algorithm>

void CExclusion_Numbers::Replace(const QStringList &list)
{
    numbers = QSet<QString>(list.begin(), list.end());
}

void CRecipient_List::InsertRow(qsizetype position, CRecipient_Row row)
{
    position = std::clamp<qsizetype>(position, 0, RowCount());
    IndexAdd(row.number);
    stored.insert(stored.begin() + (RowCount() - position), std::move(row));
}

void CRecipient_List::SetNumber(qsizetype i, const QString &number)
{
    CRecipient_Row &row = stored[stored.size() - 1 - size_t(i)];
    if (row.number == number)
        return;
    IndexRemove(row.number);
    row.number = number;
    IndexAdd(number);
}

void CRecipient_List::SetMessage(qsizetype i, const QString &message)
{
    stored[stored.size() - 1 - size_t(i)].message = message;
}

void CRecipient_List::Clear()
{
    stored.clear();
    stored.shrink_to_fit();
    staged.clear();
    index.clear();
}

void CRecipient_List::StageRow(CRecipient_Row row)
{
    IndexAdd(row.number);
    staged.push_back(std::move(row));
}

qsizetype CRecipient_List::CommitStaged()
{
    const qsizetype n = StagedCount();
    if (stored.empty()) {
        // The block becomes the list: reuse its buffer instead of a second one.
        std::reverse(staged.begin(), staged.end());
        stored.swap(staged);
        staged = {};
        return n;
    }
    stored.reserve(stored.size() + staged.size());
    // The first staged row ends on top, i.e. last in bottom-up storage.
    std::move(staged.rbegin(), staged.rend(), std::back_inserter(stored));
    staged = {}; // give the block's buffer back
    return n;
}

void CRecipient_List::IndexRemove(const QString &number)
{
    auto it = index.find(number);
    if (it == index.end())
        return;
    if (--it.value() == 0)
        index.erase(it);
}

qsizetype CRecipient_List::RemoveRows(const CRow_Mask &selected)
{
    const qsizetype n = RowCount();
    size_t kept = 0;
    for (size_t s = 0; s < stored.size(); ++s) {
        const qsizetype displayRow = n - 1 - qsizetype(s);
        if (IsSelected(selected, displayRow)) {
            IndexRemove(stored[s].number);
            continue;
        }
        if (kept != s)
            stored[kept] = std::move(stored[s]);
        ++kept;
    }
    stored.erase(stored.begin() + qsizetype(kept), stored.end());
    if (stored.empty()) {
        stored.shrink_to_fit();
        index.clear();
    }
    return n - qsizetype(kept);
}

bool CRecipient_List::HasBlankMessage() const
{
    return std::any_of(stored.begin(), stored.end(),
                       [](const CRecipient_Row &r) { return r.message.isEmpty(); });
}

qsizetype CRecipient_List::ApplyMessage(EApply_Mode mode, const QString &message,
                                        const CRow_Mask &selected)
{
    const qsizetype n = RowCount();
    qsizetype written = 0;
    for (size_t s = 0; s < stored.size(); ++s) {
        CRecipient_Row &row = stored[s];
        bool take = false;
        switch (mode) {
        case EApply_Mode::AllRows: take = true; break;
        case EApply_Mode::SelectedRows: take = IsSelected(selected, n - 1 - qsizetype(s)); break;
        case EApply_Mode::BlankRows: take = row.message.isEmpty(); break;
        }
        if (take) {
            row.message = message;
            ++written;
        }
    }
    return written;
}

QStringList CRecipient_List::Numbers(const CRow_Mask &selected) const
{
    QStringList numbers;
    const qsizetype n = std::min<qsizetype>(RowCount(), qsizetype(selected.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (selected[size_t(i)])
            numbers.append(Number(i));
    }
    return numbers;
}
