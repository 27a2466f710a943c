/*
 * Converts between QString and Windows-1252 bytes through iconv. Encoding uses a descriptor kept
 * per thread and reset before each use, and turns each character the code page lacks into a byte
 * the caller chooses; when iconv cannot be opened, only ASCII passes. Decoding reads a 256-entry
 * table that is built once. FitsWindows1252 runs the encoder with NUL as the replacement to find
 * characters that have no byte.
 */
#include "core/app/codepage.h"

#include <array>
#include <cerrno>
#include <iconv.h>

namespace {

// iconv descriptors are not thread-safe; each thread keeps its own pair.
class CIconv_Pair
{
public:
    // Either descriptor may be iconv_t(-1) when iconv_open fails; the destructor closes only the
    // ones that opened.
    CIconv_Pair()
        : encode(iconv_open("WINDOWS-1252", "UTF-16LE"))
        , decode(iconv_open("UTF-16LE", "WINDOWS-1252"))
    {
    }
    ~CIconv_Pair()
    {
        if (encode != iconv_t(-1))
            iconv_close(encode);
        if (decode != iconv_t(-1))
            iconv_close(decode);
    }
    // A copy would close the same descriptors a second time.
    CIconv_Pair(const CIconv_Pair &) = delete;
    CIconv_Pair &operator=(const CIconv_Pair &) = delete;

    iconv_t encode;
    iconv_t decode;
};

CIconv_Pair &Converters()
{
    // Built on the first call in each thread and destroyed when that thread ends.
    thread_local CIconv_Pair pair;
    return pair;
}

// The decode table is built once through iconv, so the per-byte work of big
// files is a table look-up.
const std::array<char16_t, 256> &DecodeTable()
{
    // A function-local static, so the table is built once, even with several threads.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        iconv_t cd = iconv_open("UTF-16LE", "WINDOWS-1252");
        for (int b = 0; b < 256; ++b) {
            // Each byte starts out as the code point of the same value. That value stays when
            // iconv is unavailable or the byte does not convert to exactly one UTF-16 unit
            // (outLeft == 2 means 2 of the 4 bytes were written).
            t[size_t(b)] = char16_t(b);
            if (cd == iconv_t(-1))
                continue;
            char in = char(b);
            char out[4];
            char *inp = &in;
            char *outp = out;
            size_t inLeft = 1;
            size_t outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1) && outLeft == 2)
                t[size_t(b)] = char16_t(uchar(out[0]) | (uchar(out[1]) << 8));
        }
        if (cd != iconv_t(-1))
            iconv_close(cd);
        return t;
    }();
    return table;
}

} // namespace

QByteArray ToWindows1252(const QString &text, char replacement)
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    // Each unit or surrogate pair yields at most one byte, so text.size() bytes are always enough;
    // the excess is trimmed at the end.
    out.resize(text.size());
    iconv_t cd = Converters().encode;
    if (cd == iconv_t(-1)) {
        // Fallback: ASCII passes and every other unit becomes replacement, so a surrogate pair
        // here gives two replacement bytes.
        for (qsizetype i = 0; i < text.size(); ++i)
            out[i] = text[i].unicode() < 0x80 ? char(text[i].unicode()) : replacement;
        return out;
    }
    // Clears any conversion state left on this thread's descriptor by an earlier call.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const char16_t *units = reinterpret_cast<const char16_t *>(text.utf16());
    QByteArray in(reinterpret_cast<const char *>(units), text.size() * 2);
    // The descriptor expects UTF-16LE, so on a big-endian host the two bytes of each unit are
    // swapped.
    if constexpr (Q_BYTE_ORDER == Q_BIG_ENDIAN) {
        for (qsizetype i = 0; i + 1 < in.size(); i += 2)
            std::swap(in[i], in[i + 1]);
    }
    char *inp = in.data();
    size_t inLeft = size_t(in.size());
    char *outp = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // A successful call consumes all the input, which ends the loop.
        if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != size_t(-1))
            break;
        if (errno == EILSEQ || errno == EINVAL) {
            // Skip one character: a whole surrogate pair, else one code unit.
            size_t skip = 2;
            // Halving inp's byte offset gives the position in units; the swap moves bytes only
            // within a unit, so positions still line up.
            const size_t index = size_t(inp - in.data()) / 2;
            if (inLeft >= 4 && QChar::isHighSurrogate(units[index])
                && QChar::isLowSurrogate(units[index + 1]))
                skip = 4;
            inp += skip;
            inLeft -= skip;
            *outp++ = replacement;
            --outLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        } else {
            break; // E2BIG cannot happen: one byte per code unit at most.
        }
    }
    // Trims to the bytes actually written. For example, "a😀b" is 4 units, so 4 bytes are reserved
    // and 3 are written ('a', replacement, 'b').
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QString FromWindows1252(QByteArrayView bytes)
{
    const auto &table = DecodeTable();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(table[uchar(bytes[i])]);
    return out;
}

bool FitsWindows1252(const QString &text)
{
    // A sentinel that is never a Windows-1252 result of a real character.
    const QByteArray bytes = ToWindows1252(text, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0' && text[i].unicode() != 0)
            return false;
    }
    // A surrogate pair yields one byte for two units, so the sizes then differ and the result is
    // false.
    return bytes.size() == text.size();
}
