/*
 * Opens a zip package through minizip and reads its parts by name, ignoring letter case. Open
 * refuses a package whose member names collide once lower-cased. Locate makes a part current and
 * checks its entry header for encryption, a declared size above the caller's cap, and a zip-bomb
 * ratio. StreamPart inflates the located part in 64 KiB pieces and, unless the consumer stops it,
 * checks the inflated count against the declared size and the CRC; ReadPart gathers the same
 * stream into one buffer.
 */
#include "core/workbook/zip_package.h"

#include <unzip.h>

#include <QFile>
#include <QSet>

#include <vector>

namespace {

CResult Unreadable(const QString &part, const QString &why)
{
    return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("%1: %2").arg(part, why));
}

} // namespace

CZip_Package::~CZip_Package() { Close(); }

void CZip_Package::Close()
{
    if (handle)
        unzClose(static_cast<unzFile>(handle));
    handle = nullptr;
}

CResult CZip_Package::Open(const QString &path)
{
    // Reopening drops the earlier package first, so one object serves one file at a time.
    Close();
    if (!QFile::exists(path))
        return CResult::Fail(EResult_Code::Missing, QStringLiteral("file not found"));
    handle = unzOpen64(QFile::encodeName(path).constData());
    if (!handle)
        return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("not a zip package"));
    // A refused package is closed, so IsOpen reports false after any failed Open.
    if (CResult r = CheckNamesUnique(); !r.ok()) {
        Close();
        return r;
    }
    return {};
}

CResult CZip_Package::CheckNamesUnique()
{
    // Parts are found ignoring letter case, and of two members of one name which
    // one a spreadsheet program shows cannot be known.
    auto *zf = static_cast<unzFile>(handle);
    QSet<QString> seen;
    char name[1024];
    for (int r = unzGoToFirstFile(zf); r == UNZ_OK; r = unzGoToNextFile(zf)) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            return CResult::Fail(EResult_Code::InvalidFormat, QStringLiteral("bad directory entry"));
        // Keys hold at most 1023 bytes of the name, lower-cased: "XL/Workbook.xml" and
        // "xl/workbook.xml" collide.
        const QString key = QString::fromUtf8(name, qsizetype(qMin<uLong>(info.size_filename, sizeof name - 1))).toLower();
        if (seen.contains(key))
            return CResult::Fail(EResult_Code::Refused,
                                 QStringLiteral("%1: the package holds two members of this name").arg(key));
        seen.insert(key);
    }
    return {};
}

bool CZip_Package::HasPart(const QString &name)
{
    // 2: compare names without regard to letter case.
    return handle && unzLocateFile(static_cast<unzFile>(handle), name.toUtf8().constData(), 2) == UNZ_OK;
}

CResult CZip_Package::Locate(const QString &name, qint64 cap)
{
    if (!HasPart(name))
        return CResult::Fail(EResult_Code::Missing, name + QStringLiteral(": part missing"));
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(static_cast<unzFile>(handle), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return Unreadable(name, QStringLiteral("bad entry header"));
    // Bit 0 of the general purpose flag marks an encrypted entry.
    if (info.flag & 1)
        return Unreadable(name, QStringLiteral("encrypted"));
    if (qint64(info.uncompressed_size) > cap || info.uncompressed_size > quint64(INT64_MAX))
        return Unreadable(name, QStringLiteral("declared size %1 above the limit").arg(info.uncompressed_size));
    // Example: 104,857,600 bytes stored in 409,600 is a ratio of 256, above 200, so the part is
    // refused; parts of 16 MiB or less skip this check, and qMax keeps a zero stored size from
    // dividing by zero.
    if (qint64(info.uncompressed_size) > kRatioCheckFrom
        && qint64(info.uncompressed_size) / qMax<qint64>(1, qint64(info.compressed_size)) > kMaxRatio)
        return Unreadable(name, QStringLiteral("compression ratio of a zip bomb"));
    return {};
}

CResult CZip_Package::StreamPart(const QString &name, qint64 cap,
                                 const std::function<bool(const char *, size_t)> &onChunk)
{
    CResult located = Locate(name, cap);
    if (!located.ok())
        return located;
    auto *zf = static_cast<unzFile>(handle);
    unz_file_info64 info{};
    // Locate left this part current, so its header is read again for the declared size checked
    // after the loop.
    unzGetCurrentFileInfo64(zf, &info, nullptr, 0, nullptr, 0, nullptr, 0);
    if (int err = unzOpenCurrentFile(zf); err != UNZ_OK)
        return Unreadable(name, QStringLiteral("cannot open entry (%1)").arg(err));
    std::vector<char> buffer(64 * 1024);
    qint64 total = 0;
    bool stopped = false;
    for (;;) {
        const int n = unzReadCurrentFile(zf, buffer.data(), unsigned(buffer.size()));
        if (n < 0) {
            unzCloseCurrentFile(zf);
            return Unreadable(name, QStringLiteral("inflate error %1").arg(n));
        }
        if (n == 0)
            break;
        total += n;
        if (!onChunk(buffer.data(), size_t(n))) {
            stopped = true;
            break;
        }
    }
    // The entry is closed whether the loop ended or was stopped, and the CRC result comes from
    // this close.
    const int closed = unzCloseCurrentFile(zf);
    if (stopped)
        return {};
    // minizip stops at the declared size, so a lying header shows up here or in the CRC.
    if (total != qint64(info.uncompressed_size))
        return Unreadable(name, QStringLiteral("%1 bytes inflated, %2 declared").arg(total).arg(info.uncompressed_size));
    if (closed == UNZ_CRCERROR)
        return Unreadable(name, QStringLiteral("CRC does not match"));
    if (closed != UNZ_OK)
        return Unreadable(name, QStringLiteral("entry error %1").arg(closed));
    return {};
}

CResult CZip_Package::ReadPart(const QString &name, qint64 cap, QByteArray &out)
{
    // On failure out keeps whatever bytes arrived before it.
    out.clear();
    return StreamPart(name, cap, [&out](const char *data, size_t size) {
        out.append(data, qsizetype(size));
        return true;
    });
}
