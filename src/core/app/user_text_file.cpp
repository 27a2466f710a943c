#include "core/app/user_text_file.h"

#include "core/app/codepage.h"
#include "core/app/text_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <sys/stat.h>

namespace {

// Tab, line feed and carriage return are text; other control codes are what binary
// files are made of.
qsizetype FirstControlCode(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7F)
            return i;
    }
    return -1;
}

CResult_Of<QString> DecodeUtf16(QByteArrayView bytes)
{
    QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    const QString text = utf16.decode(bytes.sliced(2));
    if (utf16.hasError() || bytes.size() % 2 != 0 || !QStringView(text).isValidUtf16())
        return CResult::Fail(EResult_Code::InvalidText, QStringLiteral("it is not valid UTF-16 text"));
    const qsizetype bad = FirstControlCode(text);
    if (bad >= 0)
        return CResult::Fail(EResult_Code::InvalidText,
                             QStringLiteral("it holds a control code, not text (byte %1)").arg(2 + 2 * bad), 2 + 2 * bad);
    return text;
}

// UTF-8 when the bytes are valid UTF-8, else Windows-1252.
CResult_Of<QString> Decode8Bit(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        return CResult::Fail(EResult_Code::InvalidText,
                             QStringLiteral("it holds a NUL byte at byte %1: not a text file, or UTF-16 without its "
                                            "byte-order mark")
                                 .arg(nul),
                             nul);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F)
            return CResult::Fail(EResult_Code::InvalidText,
                                 QStringLiteral("it holds a control code, not text (byte %1)").arg(i), i);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = FromWindows1252(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

CResult TooLarge(qint64 maxBytes)
{
    return CResult::Fail(EResult_Code::TooLarge, QStringLiteral("it is larger than %1 bytes").arg(maxBytes), maxBytes);
}

} // namespace

CResult_Of<QString> DecodeUserText(QByteArrayView bytes)
{
    CResult_Of<QString> decoded = TextFile::StartsWithMark(bytes) ? DecodeUtf16(bytes) : Decode8Bit(bytes);
    if (!decoded.ok())
        return decoded;
    QString &text = decoded.value;
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n'))
        text.chop(1);
    return decoded;
}

CResult_Of<QString> ReadUserTextFile(const QString &path, qint64 maxBytes)
{
    // Checked before opening (opening a pipe would wait for a writer) and again on the
    // open file, so a name swapped in between changes nothing.
    const QString notRegular = QStringLiteral("it is not a regular file");
    const QFileInfo named(path);
    if (named.exists() && !named.isFile())
        return CResult::Fail(EResult_Code::NotRegularFile, notRegular);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CResult::Fail(EResult_Code::CannotOpen, file.errorString());
    struct stat opened {};
    if (::fstat(file.handle(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return CResult::Fail(EResult_Code::NotRegularFile, notRegular);
    if (opened.st_size > maxBytes)
        return TooLarge(maxBytes);
    // Read in pieces up to one byte past the limit: a file that grows while it is read
    // is still caught, and a generous limit costs no memory for a small file.
    QByteArray bytes;
    bytes.reserve(qsizetype(opened.st_size) + 1);
    char piece[64 * 1024];
    while (bytes.size() <= maxBytes) {
        const qint64 n = file.read(piece, qMin<qint64>(sizeof piece, maxBytes + 1 - bytes.size()));
        if (n < 0)
            return CResult::Fail(EResult_Code::ReadFailed, file.errorString());
        if (n == 0)
            break;
        bytes.append(piece, qsizetype(n));
    }
    if (bytes.size() > maxBytes)
        return TooLarge(maxBytes);
    return DecodeUserText(bytes);
}
