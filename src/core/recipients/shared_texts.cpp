/*
 * Stores each text once with a count of the rows holding it: Take tries the id taken last, then a
 * freed id, then a new slot, and Release frees the id when its count reaches zero.
 */
#include "core/recipients/shared_texts.h"

quint32 CShared_Texts::Take(const QString &text)
{
    if (text.isEmpty())
        return 0;
    // Only the id taken last is compared, so equal texts taken with others between them get
    // separate ids.
    if (last != 0 && rows[last] > 0) {
        const QString &l = texts[last];
        if (l.size() == text.size() && (l.constData() == text.constData() || l == text)) {
            ++rows[last];
            return last;
        }
    }
    QString copy = text; // the argument may be one of our own texts
    quint32 id;
    if (!freeIds.empty()) {
        id = freeIds.back();
        freeIds.pop_back();
        texts[id] = std::move(copy);
    } else {
        id = quint32(texts.size());
        texts.push_back(std::move(copy));
        rows.push_back(0);
    }
    rows[id] = 1;
    last = id;
    return id;
}

void CShared_Texts::Release(quint32 id)
{
    if (id == 0 || rows[id] == 0)
        return;
    if (--rows[id] == 0) {
        texts[id] = QString();
        freeIds.push_back(id);
    }
}
