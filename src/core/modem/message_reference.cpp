#include "core/modem/message_reference.h"

#include <atomic>

namespace {

std::atomic<quint32> messageReferenceCounter{0};

} // namespace

quint32 NextMessageReference()
{
    // Unsigned wrap-around after 2^32 messages is harmless: only the low 16 bits are sent.
    return messageReferenceCounter.fetch_add(1, std::memory_order_relaxed) + 1;
}

quint32 CurrentMessageReference()
{
    return messageReferenceCounter.load(std::memory_order_relaxed);
}
