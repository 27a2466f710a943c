#include "app/text_file.h"

#include "app/codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include <unistd.h>

namespace {

constexpr char kMark[2] = {char(0xFF), char(0xFE)};

std::shared_ptr<std::mutex> PathLock(const QString &path)
{
    static std::mutex registryLock;
    static std::map<QString, std::shared_ptr<std::mutex>> locks;
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard guard(registryLock);
    auto &slot = locks[key];
    if (!slot)
        slot = std::make_shared<std::mutex>();
    return slot;
}

void SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A short write may leave no error on the device: the system took part of the data
// and refused the rest, and Qt keeps no code for that.
QString ShortWriteText(const QFileDevice &file)
{
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    return QStringLiteral("Could not write the whole file (the disk is full or the file is too large).");
}

// A new file that holds the mark, or no file: the mark goes into a temporary file that
// is then linked under the name, so a full disk never leaves the name at 0 bytes. A
// file that appeared meanwhile is kept.
bool CreateWithMark(const QString &path, QString *error)
{
    const QString temporary = path + QStringLiteral(".new-%1").arg(::getpid());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        SetError(error, file.errorString());
        return false;
    }
    const bool written = file.write(kMark, 2) == 2 && file.flush();
    const QString writeError = ShortWriteText(file);
    file.close();
    bool ok = written;
    if (!written)
        SetError(error, writeError);
    else if (::link(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0
             && errno != EEXIST) {
        SetError(error, QString::fromLocal8Bit(std::strerror(errno)));
        ok = false;
    }
    QFile::remove(temporary);
    return ok;
}

// Splits decoded text into lines, carrying a partial last line between chunks.
class CLine_Splitter
{
public:
    explicit CLine_Splitter(const std::function<bool(const QString &)> &onLine)
        : onLine_(onLine)
    {
    }

    // Returns false once the consumer asked to stop.
    bool Feed(QStringView chunk)
    {
        qsizetype start = 0;
        for (qsizetype i = 0; i < chunk.size(); ++i) {
            if (chunk[i] != u'\n')
                continue;
            pending_ += chunk.mid(start, i - start);
            start = i + 1;
            if (!Emit())
                return false;
        }
        pending_ += chunk.mid(start);
        return true;
    }

    void Finish()
    {
        if (!pending_.isEmpty() && !stopped_)
            Emit();
    }

private:
    bool Emit()
    {
        if (pending_.endsWith(u'\r'))
            pending_.chop(1);
        const bool more = onLine_(pending_);
        pending_.clear();
        stopped_ = !more;
        return more;
    }

    const std::function<bool(const QString &)> &onLine_;
    QString pending_;
    bool stopped_ = false;
};

} // namespace

QByteArray CStdioFileEx::EncodeText(const QString &text)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        *out++ = char(c.unicode() & 0xFF);
        *out++ = char(c.unicode() >> 8);
    }
    return bytes;
}

QString CStdioFileEx::DecodeBytes(QByteArrayView bytes)
{
    if (bytes.size() >= 2 && bytes[0] == kMark[0] && bytes[1] == kMark[1]) {
        const qsizetype units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        QChar *dst = text.data();
        for (qsizetype i = 0; i < units; ++i)
            dst[i] = QChar(ushort(uchar(bytes[2 + 2 * i]) | (uchar(bytes[3 + 2 * i]) << 8)));
        return text;
    }
    return FromWindows1252(bytes);
}

bool CStdioFileEx::Append(const QString &path, const QString &text, QString *error)
{
    const auto lock = PathLock(path);
    std::lock_guard guard(*lock);
    // Unbuffered, so a short write (disk full, size limit) shows in write()'s count;
    // a buffered flush can report success for a partial write.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        SetError(error, file.errorString());
        return false;
    }
    const qint64 oldSize = file.size();
    QByteArray bytes;
    if (oldSize == 0)
        bytes.append(kMark, 2);
    bytes += EncodeText(text);
    if (file.write(bytes) != bytes.size()) {
        SetError(error, ShortWriteText(file));
        // No torn record: the file goes back to what it was.
        file.resize(oldSize);
        return false;
    }
    return true;
}

bool CStdioFileEx::CreateIfMissing(const QString &path, bool withMark, QString *error)
{
    const auto lock = PathLock(path);
    std::lock_guard guard(*lock);
    if (QFileInfo::exists(path))
        return true;
    if (!withMark) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !file.exists()) {
            SetError(error, file.errorString());
            return false;
        }
        return true;
    }
    return CreateWithMark(path, error);
}

bool CStdioFileEx::Rewrite(const QString &path, const QString &text, QString *error)
{
    const auto lock = PathLock(path);
    std::lock_guard guard(*lock);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        SetError(error, file.errorString());
        return false;
    }
    QByteArray bytes(kMark, 2);
    bytes += EncodeText(text);
    if (file.write(bytes) != bytes.size()) {
        SetError(error, ShortWriteText(file));
        file.cancelWriting(); // the old file stays as it was
        return false;
    }
    if (!file.commit()) {
        SetError(error, file.errorString());
        return false;
    }
    return true;
}

bool CStdioFileEx::ReadLines(const QString &path, const std::function<bool(const QString &)> &onLine,
                             QString *error)
{
    const auto lock = PathLock(path);
    std::lock_guard guard(*lock);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, file.errorString());
        return false;
    }
    constexpr qint64 kChunk = 1 << 20; // even, so UTF-16 units never straddle chunks
    QByteArray head = file.read(2);
    const bool utf16 = head.size() == 2 && head[0] == kMark[0] && head[1] == kMark[1];
    CLine_Splitter splitter(onLine);
    QByteArray carry = utf16 ? QByteArray() : head;
    for (;;) {
        QByteArray chunk = carry + file.read(kChunk);
        carry.clear();
        if (chunk.isEmpty())
            break;
        QString text;
        if (utf16) {
            if (chunk.size() % 2) {
                carry = chunk.right(1);
                chunk.chop(1);
            }
            text = DecodeBytes(QByteArray(kMark, 2) + chunk);
        } else {
            text = FromWindows1252(chunk);
        }
        if (!splitter.Feed(text))
            return true;
        if (file.atEnd())
            break; // a dangling odd byte at the end is not a character
    }
    if (file.error() != QFile::NoError) {
        SetError(error, file.errorString());
        return false;
    }
    splitter.Finish();
    return true;
}

std::optional<QStringList> CStdioFileEx::ReadAllLines(const QString &path, QString *error)
{
    QStringList lines;
    if (!ReadLines(path, [&lines](const QString &line) { lines.append(line); return true; }, error))
        return std::nullopt;
    return lines;
}
