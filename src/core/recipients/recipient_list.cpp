/*
 * Keeps the recipient rows as two parallel vectors, a number code and a message id per row, stored
 * bottom-up so that display row 0 is the last element. A packed number's code is counted in index.
 * A number that does not pack gets a sideNumbers id marked with kSideBit and is counted by text in
 * sideIndex. Message ids come from messages, which each row takes and releases, and id 0 is the
 * blank message. Staged rows hold numbers and messages the same way until CommitStaged puts them
 * on top.
 */
#include "core/recipients/recipient_list.h"

#include <algorithm>

void CExclusion_Numbers::Replace(const QStringList &list)
{
    numbers = QSet<QString>(list.begin(), list.end());
}

bool CRecipient_List::ContainsNumber(const QString &number) const
{
    const CNumber_Key key = CNumber_Key::Of(number);
    // A packed text is found by its code, and any other text only by an exact match in sideIndex.
    if (key.IsPacked())
        return index.Contains(key.Code());
    return sideIndex.contains(number);
}

QString CRecipient_List::NumberText(quint64 code) const
{
    // A code carrying kSideBit holds a sideNumbers id in its other bits; any other code decodes as
    // a packed key.
    if (IsSide(code))
        return sideNumbers.Text(quint32(code & ~kSideBit));
    return CNumber_Key::FromCode(code).Text();
}

quint64 CRecipient_List::TakeNumber(const QString &number)
{
    const CNumber_Key key = CNumber_Key::Of(number);
    if (key.IsPacked()) {
        index.Add(key.Code());
        return key.Code();
    }
    ++sideIndex[number];
    return kSideBit | sideNumbers.Take(number);
}

void CRecipient_List::ReleaseNumber(quint64 code)
{
    if (!IsSide(code)) {
        index.Remove(code);
        return;
    }
    const quint32 id = quint32(code & ~kSideBit);
    auto it = sideIndex.find(sideNumbers.Text(id));
    // The text entry goes once its last row lets go, so ContainsNumber stops finding it.
    if (it != sideIndex.end() && --it.value() == 0)
        sideIndex.erase(it);
    sideNumbers.Release(id);
}

void CRecipient_List::InsertRow(qsizetype position, CRecipient_Row row)
{
    position = std::clamp<qsizetype>(position, 0, RowCount());
    // Position counts from the top: with 5 rows, position 0 becomes stored index 5, the end of the
    // vectors.
    const qsizetype at = RowCount() - position;
    codes.insert(codes.begin() + at, TakeNumber(row.number));
    messageIds.insert(messageIds.begin() + at, messages.Take(row.message));
}

void CRecipient_List::SetNumber(qsizetype i, const QString &number)
{
    quint64 &code = codes[Stored(i)];
    // An unchanged number returns early, so no count moves.
    if (NumberText(code) == number)
        return;
    const quint64 taken = TakeNumber(number);
    ReleaseNumber(code);
    code = taken;
}

void CRecipient_List::SetMessage(qsizetype i, const QString &message)
{
    quint32 &id = messageIds[Stored(i)];
    // Taking before releasing means that setting the text a row already has never lets its count
    // reach zero in between.
    const quint32 taken = messages.Take(message);
    messages.Release(id);
    id = taken;
}

void CRecipient_List::Clear()
{
    *this = CRecipient_List();
}

void CRecipient_List::StageRow(const CRecipient_Row &row)
{
    stagedCodes.push_back(TakeNumber(row.number));
    stagedMessageIds.push_back(messages.Take(row.message));
}

void CRecipient_List::StageKey(CNumber_Key key, const QString &message)
{
    // This is only for a packed key: the code goes straight to index, without the side path of
    // TakeNumber.
    index.Add(key.Code());
    stagedCodes.push_back(key.Code());
    stagedMessageIds.push_back(messages.Take(message));
}

qsizetype CRecipient_List::CommitStaged()
{
    const qsizetype n = StagedCount();
    // The first staged row ends on top, i.e. last in bottom-up storage.
    std::reverse(stagedCodes.begin(), stagedCodes.end());
    std::reverse(stagedMessageIds.begin(), stagedMessageIds.end());
    if (codes.empty()) {
        // The block becomes the list: reuse its buffers instead of second ones.
        codes.swap(stagedCodes);
        messageIds.swap(stagedMessageIds);
    } else {
        codes.insert(codes.end(), stagedCodes.begin(), stagedCodes.end());
        messageIds.insert(messageIds.end(), stagedMessageIds.begin(), stagedMessageIds.end());
    }
    stagedCodes = {}; // give the block's buffers back
    stagedMessageIds = {};
    return n;
}

qsizetype CRecipient_List::RemoveRows(const CRow_Mask &selected)
{
    const qsizetype n = RowCount();
    size_t kept = 0;
    // One pass compacts in place: each kept row moves down to position kept, and each selected row
    // releases its number and message.
    for (size_t s = 0; s < codes.size(); ++s) {
        const qsizetype displayRow = n - 1 - qsizetype(s);
        if (IsSelected(selected, displayRow)) {
            ReleaseNumber(codes[s]);
            messages.Release(messageIds[s]);
            continue;
        }
        codes[kept] = codes[s];
        messageIds[kept] = messageIds[s];
        ++kept;
    }
    codes.resize(kept);
    messageIds.resize(kept);
    // When no row and no staged row is left, Clear resets every pool and index to its empty state.
    if (codes.empty() && stagedCodes.empty())
        Clear();
    return n - qsizetype(kept);
}

bool CRecipient_List::HasBlankMessage() const
{
    return std::find(messageIds.begin(), messageIds.end(), 0u) != messageIds.end();
}

qsizetype CRecipient_List::ApplyMessage(EApply_Mode mode, const QString &message,
                                        const CRow_Mask &selected)
{
    const qsizetype n = RowCount();
    // The shortcut needs no staged rows, since they also hold message ids that messages.Clear
    // would drop.
    if (mode == EApply_Mode::AllRows && stagedCodes.empty()) {
        // Every row lets go of its message at once.
        messages.Clear();
        const quint32 id = message.isEmpty() ? 0 : messages.Take(message);
        // Take gives the id one holder and Hold adds n - 1 more, so with 4 rows it ends held 4
        // times.
        if (n > 1)
            messages.Hold(id, quint32(n - 1));
        std::fill(messageIds.begin(), messageIds.end(), id);
        return n;
    }
    qsizetype written = 0;
    for (size_t s = 0; s < messageIds.size(); ++s) {
        bool take = false;
        switch (mode) {
        case EApply_Mode::AllRows: take = true; break;
        case EApply_Mode::SelectedRows: take = IsSelected(selected, n - 1 - qsizetype(s)); break;
        // Blank rows are those with message id 0.
        case EApply_Mode::BlankRows: take = messageIds[s] == 0; break;
        }
        if (take) {
            const quint32 id = messages.Take(message);
            messages.Release(messageIds[s]);
            messageIds[s] = id;
            ++written;
        }
    }
    return written;
}

QStringList CRecipient_List::Numbers(const CRow_Mask &selected) const
{
    QStringList numbers;
    // The mask is indexed by display row; rows past the shorter of the mask and the list are
    // skipped.
    const qsizetype n = std::min<qsizetype>(RowCount(), qsizetype(selected.size()));
    for (qsizetype i = 0; i < n; ++i) {
        if (selected[size_t(i)])
            numbers.append(Number(i));
    }
    return numbers;
}

void CRecipient_List::Reserve(qsizetype rows)
{
    codes.reserve(size_t(rows));
    messageIds.reserve(size_t(rows));
    index.Reserve(rows);
}

void CRecipient_List::ReserveStaged(qsizetype rows)
{
    stagedCodes.reserve(size_t(rows));
    stagedMessageIds.reserve(size_t(rows));
    // The index holds both committed and staged codes, so it is sized for their sum.
    index.Reserve(RowCount() + rows);
}
