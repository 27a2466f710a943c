/*
 * Folds the reports of a row's parts into one delivery: one pass counts final deliveries and keeps
 * the first final failure and the first non-final part with a text; then a failure outranks full
 * delivery, which outranks pending.
 */
#include "core/runs/row_delivery.h"

CRow_Delivery DeriveRowDelivery(qint64 row, std::span<const CPart_Delivery> parts)
{
    CRow_Delivery delivery;
    delivery.row = row;
    delivery.parts = int(parts.size());
    const CPart_Delivery *failed = nullptr;
    const CPart_Delivery *trying = nullptr;
    for (const CPart_Delivery &part : parts) {
        if (part.final && part.state == EDelivery_State::Delivered)
            ++delivery.delivered;
        else if (part.final && part.state == EDelivery_State::Failed && !failed)
            failed = &part;
        else if (!part.final && !part.text.isEmpty() && !trying)
            trying = &part;
    }
    if (failed) {
        delivery.state = EDelivery_State::Failed;
        // A report always has a text; the word alone stands in for one that came without.
        delivery.text = failed->text.isEmpty() ? QStringLiteral("Failed") : failed->text;
    } else if (delivery.parts > 0 && delivery.delivered == delivery.parts) {
        // An empty span gives 0 of 0 delivered; the parts > 0 test keeps such a row pending
        // instead.
        delivery.state = EDelivery_State::Delivered;
        delivery.text = QStringLiteral("Delivered");
    } else {
        delivery.state = EDelivery_State::Pending;
        delivery.text = trying ? QStringLiteral("Pending: ") + trying->text : QStringLiteral("Pending");
    }
    return delivery;
}
