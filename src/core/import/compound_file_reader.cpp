/*
 * Reads one named stream out of an OLE compound file, from a path or from bytes in memory, through
 * libgsf. Both entry points initialise libgsf once, empty `out`, build a GsfInput and pass it to
 * ReadFromInput. ReadFromInput opens the compound directory, finds the stream by name among the
 * top-level children without regard to case, and reads it whole into `out` when its size is within
 * `cap`. Failures come back as CImport_Result codes with a text: NotFound for a missing file or
 * stream, Unreadable for the rest.
 */
#include "import/compound_file_reader.h"

#include "app/trace.h"

#include <QFile>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-utils.h>

namespace {

// libgsf reports a damaged compound file through GLib's log ("libgsf:msole-CRITICAL
// ... assertion ... failed") before it fails the read; the user sees the read's
// failure text, the diagnostic belongs in the trace.
void RouteGsfLog(const gchar *domain, GLogLevelFlags level, const gchar *message, gpointer)
{
    // The level is masked with G_LOG_LEVEL_MASK so the GLib flag bits (fatal, recursion) do not
    // change the number the trace shows.
    Trace(QStringLiteral("%1 (log level %2): %3")
              .arg(QString::fromUtf8(domain ? domain : "libgsf"))
              .arg(int(level & G_LOG_LEVEL_MASK))
              .arg(QString::fromUtf8(message ? message : "")));
}

void InitGsfOnce()
{
    // A function-local static runs its initialiser once, even when the first calls come from
    // several threads at the same time, so gsf_init runs and the handlers are set only once per
    // process.
    static const bool initialised = [] {
        gsf_init();
        // Every level, including fatal and recursive messages, is routed to RouteGsfLog for both
        // libgsf domains instead of GLib's default handler.
        const auto levels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);
        for (const char *domain : {"libgsf", "libgsf:msole"})
            g_log_set_handler(domain, levels, RouteGsfLog, nullptr);
        return true;
    }();
    (void)initialised;
}

CImport_Result Fail(CImport_Result::ECode code, const QString &text) { return CImport_Result::Failure(code, text); }

CImport_Result ReadFromInput(GsfInput *input, const QString &streamName, qint64 cap, QByteArray &out)
{
    GError *error = nullptr;
    // A failure may come with or without a GError; the text falls back when it is null, and the
    // error is freed only when it exists.
    GsfInfile *ole = gsf_infile_msole_new(input, &error);
    if (!ole) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("not a compound file");
        if (error)
            g_error_free(error);
        return Fail(CImport_Result::Unreadable, why);
    }
    GsfInput *stream = nullptr;
    const int children = gsf_infile_num_children(ole);
    // Only the top-level children are searched, and the first name that matches wins because
    // `!stream` ends the loop.
    for (int i = 0; i < children && !stream; ++i) {
        const char *name = gsf_infile_name_by_index(ole, i);
        if (name && QString::fromUtf8(name).compare(streamName, Qt::CaseInsensitive) == 0)
            stream = gsf_infile_child_by_index(ole, i);
    }
    // The directory object is released here in every case; the stream found above is a separate
    // reference, released after its read.
    g_object_unref(ole);
    if (!stream)
        return Fail(CImport_Result::NotFound, QStringLiteral("no %1 stream").arg(streamName));
    const gsf_off_t size = gsf_input_size(stream);
    CImport_Result result;
    // A negative size or one above `cap` is refused before anything is allocated; e.g. with a cap
    // of 1 MiB a 2 MiB stream fails here and `out` stays empty.
    if (size < 0 || size > cap) {
        result = Fail(CImport_Result::Unreadable, QStringLiteral("stream size %1 above the limit").arg(size));
    } else {
        out.resize(qsizetype(size));
        // An empty stream skips the read and gives a good result with an empty `out`.
        if (size > 0 && !gsf_input_read(stream, size_t(size), reinterpret_cast<guint8 *>(out.data())))
            result = Fail(CImport_Result::Unreadable, QStringLiteral("the %1 stream is truncated").arg(streamName));
    }
    g_object_unref(stream);
    return result;
}

} // namespace

CImport_Result ReadCompoundStream(const QString &path, const QString &streamName, qint64 cap, QByteArray &out)
{
    InitGsfOnce();
    // `out` is emptied first so an early failure does not leave bytes from an earlier call.
    out.clear();
    // Checking existence first gives NotFound for a missing path rather than the open's
    // Unreadable.
    if (!QFile::exists(path))
        return Fail(CImport_Result::NotFound, QStringLiteral("file not found"));
    GError *error = nullptr;
    GsfInput *input = gsf_input_stdio_new(QFile::encodeName(path).constData(), &error);
    if (!input) {
        const QString why = error ? QString::fromUtf8(error->message) : QStringLiteral("cannot open the file");
        if (error)
            g_error_free(error);
        return Fail(CImport_Result::Unreadable, why);
    }
    CImport_Result r = ReadFromInput(input, streamName, cap, out);
    g_object_unref(input);
    return r;
}

CImport_Result ReadCompoundStreamFromMemory(const QByteArray &file, const QString &streamName, qint64 cap,
                                            QByteArray &out)
{
    InitGsfOnce();
    out.clear();
    // The caller's bytes are wrapped, and FALSE tells libgsf not to free them, so `file` must stay
    // alive and unchanged until the read returns.
    GsfInput *input = gsf_input_memory_new(reinterpret_cast<const guint8 *>(file.constData()), file.size(), FALSE);
    if (!input)
        return Fail(CImport_Result::Unreadable, QStringLiteral("cannot read the bytes"));
    CImport_Result r = ReadFromInput(input, streamName, cap, out);
    g_object_unref(input);
    return r;
}
