#include "core/workbook/compound_file_reader.h"

#include "core/app/trace.h"

#include <QFile>

#include <cstring>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

namespace {

// Set while this thread is inside libgsf: its messages without a log domain
// ("Unable to get child[n] ...") are known by it.
thread_local bool insideGsf = false;

struct CInside_Gsf
{
    CInside_Gsf() { insideGsf = true; }
    ~CInside_Gsf() { insideGsf = false; }
    CInside_Gsf(const CInside_Gsf &) = delete;
    CInside_Gsf &operator=(const CInside_Gsf &) = delete;
};

// libgsf reports a damaged compound file through GLib's log ("libgsf:msole-CRITICAL
// ... assertion ... failed") before it fails the read; the user sees the read's
// failure text, the diagnostic belongs in the trace. Messages of anything else in
// the default domain keep GLib's own handling.
void RouteGsfLog(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    const bool gsfDomain = domain && std::strncmp(domain, "libgsf", 6) == 0;
    if (!gsfDomain && !insideGsf) {
        g_log_default_handler(domain, level, message, nullptr);
        return;
    }
    Trace(QStringLiteral("%1 (log level %2): %3")
              .arg(QString::fromUtf8(domain ? domain : "libgsf"))
              .arg(int(level & G_LOG_LEVEL_MASK))
              .arg(QString::fromUtf8(message ? message : "")));
}

void InitGsfOnce()
{
    static const bool initialised = [] {
        gsf_init();
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char *domain : {"libgsf", "libgsf:msole", static_cast<const char *>(nullptr)})
            g_log_set_handler(domain, levels, RouteGsfLog, nullptr);
        return true;
    }();
    (void)initialised;
}

// Where the root directory entry's sibling links lie, or -1 when the header is not
// one libgsf would read that far. A valid file's root entry has no siblings; libgsf
// builds an entry for each sibling it is given there and, having no parent to hang
// them on, never frees them (found by fuzzing: 80 bytes of entry and its name per
// sibling). They are never reachable, so they are cut off before libgsf reads.
constexpr qint64 kHeaderSize = 512;

qint64 RootSiblingsOffset(const QByteArray &header)
{
    static const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (header.size() < kHeaderSize || !header.startsWith(QByteArray::fromRawData(kSignature, 8)))
        return -1;
    const auto u16 = [&header](int at) { return quint16(quint8(header[at]) | quint8(header[at + 1]) << 8); };
    const auto u32 = [&u16](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    const int shift = u16(0x1E);
    const quint32 directory = u32(0x30);
    if (shift < 7 || shift > 16 || directory >= 0xFFFFFFFAu)
        return -1;
    return ((qint64(directory) + 1) << shift) + 0x44; // left sibling, then right sibling
}

bool HasRootSiblings(const QByteArray &links)
{
    return links.size() == 8 && links != QByteArray(8, char(0xFF));
}

void DetachRootSiblings(QByteArray &file)
{
    const qint64 at = RootSiblingsOffset(file.left(kHeaderSize));
    if (at >= 0 && at + 8 <= file.size() && HasRootSiblings(file.mid(at, 8)))
        std::memset(file.data() + at, 0xFF, 8);
}

CResult ReadFromInput(GsfInput *input, const QString &streamName, qint64 cap, QByteArray &out)
{
    const CInside_Gsf inside;
    GError *error = nullptr;
    GsfInfile *ole = gsf_infile_msole_new(input, &error);
    if (!ole) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("not a compound file");
        if (error)
            g_error_free(error);
        return CResult::Fail(EResult_Code::InvalidFormat, why);
    }
    GsfInput *stream = nullptr;
    const int children = gsf_infile_num_children(ole);
    for (int i = 0; i < children && !stream; ++i) {
        const char *name = gsf_infile_name_by_index(ole, i);
        if (name && QString::fromUtf8(name).compare(streamName, Qt::CaseInsensitive) == 0)
            stream = gsf_infile_child_by_index(ole, i);
    }
    g_object_unref(ole);
    if (!stream)
        return CResult::Fail(EResult_Code::Missing, QStringLiteral("no %1 stream").arg(streamName));
    const gsf_off_t size = gsf_input_size(stream);
    CResult result;
    if (size < 0 || size > cap) {
        result = CResult::Fail(EResult_Code::TooLarge, QStringLiteral("stream size %1 above the limit").arg(size));
    } else {
        out.resize(qsizetype(size));
        if (size > 0 && !gsf_input_read(stream, size_t(size), reinterpret_cast<guint8 *>(out.data())))
            result = CResult::Fail(EResult_Code::InvalidFormat,
                                   QStringLiteral("the %1 stream is truncated").arg(streamName));
    }
    g_object_unref(stream);
    return result;
}

} // namespace

CResult ReadCompoundStream(const QString &path, const QString &streamName, qint64 cap, QByteArray &out)
{
    InitGsfOnce();
    out.clear();
    if (!QFile::exists(path))
        return CResult::Fail(EResult_Code::Missing, QStringLiteral("file not found"));
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const qint64 at = RootSiblingsOffset(file.read(kHeaderSize));
            if (at >= 0 && file.seek(at) && HasRootSiblings(file.read(8)) && file.size() <= cap + (qint64(64) << 20)) {
                // A damaged directory: read from a repaired copy.
                file.seek(0);
                return ReadCompoundStreamFromMemory(file.readAll(), streamName, cap, out);
            }
        }
    }
    GError *error = nullptr;
    GsfInput *input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!input) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("cannot open the file");
        if (error)
            g_error_free(error);
        return CResult::Fail(EResult_Code::CannotOpen, why);
    }
    CResult r = ReadFromInput(input, streamName, cap, out);
    g_object_unref(input);
    return r;
}

CResult ReadCompoundStreamFromMemory(const QByteArray &file, const QString &streamName, qint64 cap, QByteArray &out)
{
    InitGsfOnce();
    out.clear();
    QByteArray repaired = file;
    DetachRootSiblings(repaired);
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(repaired.constData()), repaired.size(), FALSE);
    if (!input)
        return CResult::Fail(EResult_Code::ReadFailed, QStringLiteral("cannot read the bytes"));
    CResult r = ReadFromInput(input, streamName, cap, out);
    g_object_unref(input);
    return r;
}
