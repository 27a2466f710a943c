#pragma once

#include "core/app/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Read access to the parts of a zip package (an xlsx workbook). Parts are found by
// name ignoring letter case. Nothing is sized from a header: every part is inflated
// in a stream with a cap, and a part whose inflated bytes differ from the declared
// size or whose CRC does not check is unreadable. A package with two members of
// one name (ignoring case) is refused.
class CZip_Package
{
public:
    CZip_Package() = default;
    ~CZip_Package();
    CZip_Package(const CZip_Package &) = delete;
    CZip_Package &operator=(const CZip_Package &) = delete;

    CResult Open(const QString &path);
    void Close();
    bool IsOpen() const { return handle != nullptr; }
    bool HasPart(const QString &name);

    // Feeds the part's bytes to onChunk in pieces; onChunk returns false to stop early
    // (the result is then Ok without the size and CRC checks). At most `cap` bytes.
    CResult StreamPart(const QString &name, qint64 cap,
                       const std::function<bool(const char *, size_t)> &onChunk);
    // The whole part, for the small parts.
    CResult ReadPart(const QString &name, qint64 cap, QByteArray &out);

    // Inflated-to-stored ratio above which a large part counts as a zip bomb.
    static constexpr qint64 kMaxRatio = 200;
    static constexpr qint64 kRatioCheckFrom = 16 * 1024 * 1024;

private:
    CResult CheckNamesUnique();
    CResult Locate(const QString &name, qint64 cap);
    void *handle = nullptr; // unzFile
};
