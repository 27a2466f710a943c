#pragma once

#include <QString>

// What became of a message after the network took it, as its status reports tell: the
// decoders classify a report by it, the run database keeps it per part and per row.
enum class EDelivery_State { Pending, Delivered, Failed };

// "pending", "delivered", "failed": how it is stored and printed.
QString DeliveryStateKey(EDelivery_State state);
