/*
 * Gives each EDelivery_State the key it is stored and printed under.
 */
#include "core/app/delivery_state.h"

QString DeliveryStateKey(EDelivery_State state)
{
    switch (state) {
    case EDelivery_State::Pending: return QStringLiteral("pending");
    case EDelivery_State::Delivered: return QStringLiteral("delivered");
    case EDelivery_State::Failed: return QStringLiteral("failed");
    }
    // A value outside the enum gives an empty string.
    return {};
}
