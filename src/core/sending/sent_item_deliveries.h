#pragma once

#include "core/app/delivery_state.h"
#include "core/app/result.h"
#include "core/stores/sent_item.h"

#include <QString>

#include <optional>
#include <vector>

class CRun_Store;

// What the run database says became of each sent-items record's message after the
// network took it. The store's records carry no run or row, so a record is joined to
// the rows confirmed sent that wrote a record like it: same number, same message, same
// day, in a run that saved sent items. Only a record of a message sent successfully
// has a delivery, and only when its row was sent with references (reports asked).
//
// Records alike (same number, message and day) cannot be told apart: when there are as
// many rows as records, they are paired in order (the oldest record with the row that
// finished first); when not (records cleared, runs gone, a record not written), a state
// is shown only when every such row says the same, else none: never a guess.
class CSent_Item_Deliveries
{
public:
    // One pass over the rows of the records' days; `items` in store order.
    static CResult_Of<CSent_Item_Deliveries> Join(const std::vector<CSent_Item> &items, CRun_Store &store);
    // The join against this program's run database; none (and no database made) when
    // nothing was ever recorded.
    static CResult_Of<CSent_Item_Deliveries> JoinRecorded(const std::vector<CSent_Item> &items);

    // At least one record has a delivery: the viewers and exports show the column.
    bool Any() const { return !of_.empty(); }
    // The record's delivery as the progress window shows a row's ("Pending",
    // "Delivered", "Failed: ..."); "" when none is known.
    QString TextOf(size_t item) const;
    std::optional<EDelivery_State> StateOf(size_t item) const;
    // Keeps step with the records when some are removed (one flag per record, 1: removed).
    void Remove(const std::vector<quint8> &removed);

private:
    struct CShown
    {
        EDelivery_State state;
        QString text;
    };
    std::vector<qint32> of_;    // per record: its entry of shown_, -1: none; empty when none has one
    std::vector<CShown> shown_; // the distinct deliveries
};
