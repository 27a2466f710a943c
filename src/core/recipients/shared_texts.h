#pragma once

#include <QString>

#include <vector>

// Texts that many rows hold, stored once: rows keep a 32-bit id, each id counts its
// rows and is reused when the last one goes. Id 0 is the empty text and is never
// stored. Handing in the text just handed in (the same shared text, or an equal
// one) gives the same id, so a block of rows with one message costs one text.
class CShared_Texts
{
public:
    CShared_Texts() : texts(1), rows(1, 0) {}

    quint32 Take(const QString &text);   // one more row holds the text
    void Hold(quint32 id, quint32 more = 1) { if (id != 0) rows[id] += more; }
    void Release(quint32 id);            // one row fewer
    const QString &Text(quint32 id) const { return texts[id]; }
    // Every row lets go of every text at once (the rows are replaced wholesale).
    void Clear() { *this = CShared_Texts(); }

private:
    std::vector<QString> texts;
    std::vector<quint32> rows;
    std::vector<quint32> freeIds;
    quint32 last = 0; // id of the text last taken
};
