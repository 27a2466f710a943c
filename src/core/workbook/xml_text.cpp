/*
 * Helpers for text read out of workbook XML: decoding the "_xHHHH_" escapes in strings, and
 * cutting a qualified name down to its local part.
 */
#include "core/workbook/xml_text.h"

#include <cstring>

namespace {
// The value of one hex digit of either case, or -1 for any other character, which ends the escape
// scan.
int HexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QString DecodeOoxmlEscapes(const QString &text)
{
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An escape needs seven characters, so the closing underscore at i + 6 must exist:
        // "_x000D_" at i = 0 passes with size 7.
        if (text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_') {
            int code = 0;
            bool hex = true;
            for (int k = 2; k < 6 && hex; ++k) {
                const int d = HexValue(text[i + k]);
                hex = d >= 0;
                code = code * 16 + d;
            }
            if (hex) {
                out += QChar(char16_t(code));
                // Skips the six characters after the underscore, and the loop's ++i passes the
                // seventh, so "_x005F_" becomes one "_".
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

QStringView LocalXmlName(QStringView name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

const char *LocalXmlName(const char *name)
{
    // expat's namespace mode joins URI and local name with '\x01'; without it a
    // prefix is joined with ':'.
    const char *cut = std::strrchr(name, '\x01');
    if (!cut)
        cut = std::strrchr(name, ':');
    return cut ? cut + 1 : name;
}
