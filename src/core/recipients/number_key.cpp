/*
 * Maps a number text of an optional "+" and up to kMaxDigits digits to one code and back. Texts
 * are ranked by sign, then length, then digit value, and the code is that rank plus one so that 0
 * stays free for a key that did not pack.
 */
#include "core/recipients/number_key.h"

#include <array>

namespace {

// kBlockStart[L]: how many digit strings are shorter than L digits, so that every
// (length, value) pair gets a code of its own: 1 + [plus block] + start(L) + value.
constexpr std::array<quint64, CNumber_Key::kMaxDigits + 2> BlockStarts()
{
    std::array<quint64, CNumber_Key::kMaxDigits + 2> s{};
    quint64 power = 1;
    // s[0] is 0 and s[L] = s[L-1] + 10^(L-1), so s[1] = 1 (only the empty text is shorter), s[2] =
    // 11, s[3] = 111.
    for (int l = 1; l < int(s.size()); ++l) {
        s[size_t(l)] = s[size_t(l - 1)] + power;
        power *= 10;
    }
    return s;
}
constexpr auto kBlockStart = BlockStarts();
constexpr quint64 kPlusBlock = kBlockStart[CNumber_Key::kMaxDigits + 1]; // all unsigned texts

} // namespace

template <typename Char>
CNumber_Key CNumber_Key::Pack(const Char *text, qsizetype size)
{
    const bool plus = size > 0 && text[0] == Char('+');
    const qsizetype first = plus ? 1 : 0;
    const qsizetype digits = size - first;
    if (digits > kMaxDigits)
        return {};
    quint64 value = 0;
    for (qsizetype i = first; i < size; ++i) {
        // A character below '0' wraps to a large unsigned value, so this one compare refuses every
        // non-digit.
        const unsigned d = unsigned(text[i]) - unsigned('0');
        if (d > 9)
            return {};
        value = value * 10 + d;
    }
    // "7" gives 1 + 1 + 7 = 9 but "07" gives 1 + 11 + 7 = 19, so leading zeros keep codes apart;
    // an empty text gives 1.
    return CNumber_Key(1 + (plus ? kPlusBlock : 0) + kBlockStart[size_t(digits)] + value);
}

CNumber_Key CNumber_Key::Of(QStringView text)
{
    return Pack(text.utf16(), text.size());
}

CNumber_Key CNumber_Key::OfLatin1(QByteArrayView text)
{
    return Pack(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

QString CNumber_Key::Text() const
{
    if (code == 0)
        return {};
    quint64 c = code - 1;
    const bool plus = c >= kPlusBlock;
    if (plus)
        c -= kPlusBlock;
    int digits = 0;
    // The length is the last block start that c reaches: for "07", c is 18, which lies in [11,
    // 111), so 2 digits with value 18 - 11 = 7.
    while (digits < kMaxDigits && c >= kBlockStart[size_t(digits + 1)])
        ++digits;
    quint64 value = c - kBlockStart[size_t(digits)];
    char16_t buffer[kMaxDigits + 1];
    int pos = digits + (plus ? 1 : 0);
    const int size = pos;
    while (pos > (plus ? 1 : 0)) {
        buffer[--pos] = char16_t(u'0' + value % 10);
        value /= 10;
    }
    if (plus)
        buffer[0] = u'+';
    return QString(reinterpret_cast<const QChar *>(buffer), size);
}
