#pragma once

#include <QtGlobal>

// The process-wide message reference counter. Every submission (PDU or text mode)
// takes the next value once, when it starts for a recipient, and keeps it: the parts
// of a concatenated message must all carry the same reference, so they never read
// the counter again while other sender threads move it on.

// Increments the counter atomically and returns the new value (the first call gives 1).
quint32 NextMessageReference();

// The counter's current value, without changing it.
quint32 CurrentMessageReference();

// The concatenation reference of a message: the low 16 bits of its counter value.
constexpr quint16 ConcatenationReference(quint32 counterValue)
{
    return quint16(counterValue & 0xFFFFu);
}
