#pragma once

#include <QString>
#include <QStringView>
#include <QByteArrayView>

// A number as the recipient list keys it. Nearly every number is plain, an optional
// leading "+" and up to 18 ASCII digits: such a text packs into one value that
// gives the text back exactly (leading zeros included) and equals another key
// exactly when the texts are equal. Anything else (a row typed with blanks, a
// letter, more digits) does not pack and is kept as text.
class CNumber_Key
{
public:
    static constexpr int kMaxDigits = 18;

    CNumber_Key() = default;
    static CNumber_Key Of(QStringView text);
    static CNumber_Key OfLatin1(QByteArrayView text);
    // A value produced by Code(), back as a key.
    static CNumber_Key FromCode(quint64 code) { return CNumber_Key(code); }

    bool IsPacked() const { return code != 0; }
    bool IsEmptyText() const { return code == 1; }
    quint64 Code() const { return code; }
    QString Text() const; // empty for a key that did not pack
    bool operator==(const CNumber_Key &) const = default;

private:
    explicit CNumber_Key(quint64 c) : code(c) {}
    template <typename Char> static CNumber_Key Pack(const Char *text, qsizetype size);
    quint64 code = 0; // 0: not packed; codes stay below 2^62
};
