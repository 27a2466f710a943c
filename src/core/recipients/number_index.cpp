/*
 * Counts how many rows hold each packed number code in one open-addressing table. Codes and counts
 * sit in two parallel vectors of a power-of-two size. A slot comes from the high bits of the
 * multiplied code, and collisions probe forward with wrap-around. Add and Reserve enlarge through
 * Grow, which rehashes every held code, and Remove frees a slot only when its count reaches zero.
 */
#include "core/recipients/number_index.h"

#include <algorithm>
#include <bit>

namespace {
// Slots for `entries` at a load of at most 3/4.
size_t CapacityFor(qsizetype entries)
{
    // Example: 1000 entries give 1000 + 333 + 1 = 1334 slots, rounded up to 2048; the floor is 16.
    return std::bit_ceil(std::max<size_t>(16, size_t(entries) + size_t(entries) / 3 + 1));
}
} // namespace

size_t CNumber_Index::Find(quint64 code) const
{
    if (codes.empty())
        return kNone;
    // The probe always ends, because Add keeps at least a quarter of the slots free, so a zero
    // slot is reached.
    for (size_t i = Slot(code);; i = (i + 1) & mask) {
        if (codes[i] == code)
            return i;
        if (codes[i] == 0)
            return kNone;
    }
}

void CNumber_Index::Add(quint64 code)
{
    if (size_t(used + 1) > codes.size() / 4 * 3)
        Grow(codes.empty() ? CapacityFor(1) : codes.size() * 2);
    size_t i = Slot(code);
    while (codes[i] != 0 && codes[i] != code)
        i = (i + 1) & mask;
    if (codes[i] == code) {
        ++counts[i];
        return;
    }
    codes[i] = code;
    counts[i] = 1;
    ++used;
}

void CNumber_Index::Remove(quint64 code)
{
    size_t hole = Find(code);
    if (hole == kNone)
        return;
    if (--counts[hole] > 0)
        return;
    --used;
    // Shift later members of the run back so that no look-up stops at the hole.
    for (size_t i = (hole + 1) & mask; codes[i] != 0; i = (i + 1) & mask) {
        const size_t home = Slot(codes[i]);
        // Movable when its home does not lie cyclically in (hole, i].
        if (((i - home) & mask) >= ((i - hole) & mask)) {
            codes[hole] = codes[i];
            counts[hole] = counts[i];
            hole = i;
        }
    }
    codes[hole] = 0;
    counts[hole] = 0;
}

void CNumber_Index::Reserve(qsizetype entries)
{
    const size_t capacity = CapacityFor(entries);
    if (capacity > codes.size())
        Grow(capacity);
}

void CNumber_Index::Clear()
{
    *this = CNumber_Index{};
}

void CNumber_Index::Grow(size_t capacity)
{
    std::vector<quint64> oldCodes(capacity, 0);
    std::vector<quint32> oldCounts(capacity, 0);
    oldCodes.swap(codes);
    oldCounts.swap(counts);
    mask = capacity - 1;
    // Capacity 16 gives shift 60, so Slot keeps the top 4 bits of the product, a slot in 0..15.
    shift = 64 - std::countr_zero(capacity);
    for (size_t s = 0; s < oldCodes.size(); ++s) {
        if (oldCodes[s] == 0)
            continue;
        size_t i = Slot(oldCodes[s]);
        while (codes[i] != 0)
            i = (i + 1) & mask;
        codes[i] = oldCodes[s];
        counts[i] = oldCounts[s];
    }
}
