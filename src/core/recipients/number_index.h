#pragma once

#include <QtGlobal>

#include <vector>

// How many rows hold each packed number: an open-addressing table of plain values
// (linear probing, deletion by shifting back), 12 bytes a slot, no allocation per
// entry, so a million distinct numbers cost 24 MB instead of a node each.
class CNumber_Index
{
public:
    bool Contains(quint64 code) const { return Find(code) != kNone; }
    void Add(quint64 code);
    void Remove(quint64 code); // one row fewer; a code not held is ignored
    void Reserve(qsizetype entries);
    void Clear();
    qsizetype Size() const { return used; }

private:
    static constexpr size_t kNone = size_t(-1);
    size_t Slot(quint64 code) const { return size_t((code * 0x9E3779B97F4A7C15ull) >> shift); }
    size_t Find(quint64 code) const;
    void Grow(size_t capacity);

    std::vector<quint64> codes;   // 0: free slot
    std::vector<quint32> counts;
    size_t mask = 0;
    int shift = 64;
    qsizetype used = 0;
};
