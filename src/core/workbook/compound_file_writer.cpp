/*
 * Writes a compound (OLE2) file holding one stream through libgsf. Open builds a stdio sink, wraps
 * it in an MSOLE outfile and creates the child stream. Write appends bytes to that stream. Close
 * closes the stream, then the outfile, then the sink, and drops the state. CState owns the three
 * libgsf objects and unreferences them when it is destroyed. error_ keeps the text of the latest
 * failure.
 */
#include "core/workbook/compound_file_writer.h"

#include <QFile>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <mutex>

struct CCompound_File_Writer::CState
{
    GsfOutput *sink = nullptr;
    GsfOutfile *outfile = nullptr;
    GsfOutput *stream = nullptr;

    ~CState()
    {
        // Unreferencing an open output closes it; a file abandoned after a failure
        // is removed by the caller.
        if (stream != nullptr)
            g_object_unref(stream);
        if (outfile != nullptr)
            g_object_unref(outfile);
        if (sink != nullptr)
            g_object_unref(sink);
    }
};

namespace {

void InitLibrary()
{
    // call_once runs gsf_init a single time, even when writers in several threads open at once.
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });
}

QString ErrorOf(GsfOutput *output, const char *fallback)
{
    // Only the given output's error is read; with no error or no message, the fallback text is
    // returned.
    const GError *error = output != nullptr ? gsf_output_error(output) : nullptr;
    if (error != nullptr && error->message != nullptr)
        return QString::fromUtf8(error->message);
    return QString::fromUtf8(fallback);
}

} // namespace

CCompound_File_Writer::CCompound_File_Writer() = default;
CCompound_File_Writer::~CCompound_File_Writer() = default;

bool CCompound_File_Writer::Open(const QString &path, const char *streamName)
{
    InitLibrary();
    // A new CState replaces any earlier one, and the earlier one's libgsf objects are released on
    // assignment.
    state_ = std::make_unique<CState>();
    GError *error = nullptr;
    state_->sink = gsf_output_stdio_new(QFile::encodeName(path).constData(), &error);
    if (state_->sink == nullptr) {
        error_ = error != nullptr ? QString::fromUtf8(error->message) : QStringLiteral("Cannot create the file.");
        if (error != nullptr)
            g_error_free(error);
        return false;
    }
    state_->outfile = gsf_outfile_msole_new(state_->sink);
    if (state_->outfile != nullptr)
        state_->stream = gsf_outfile_new_child(state_->outfile, streamName, FALSE);
    // This covers both a failed outfile and a failed child; the open sink is released when state_
    // is next reset or the writer is destroyed.
    if (state_->stream == nullptr) {
        error_ = QStringLiteral("Cannot create the compound file stream.");
        return false;
    }
    return true;
}

bool CCompound_File_Writer::Write(const void *data, std::size_t size)
{
    // A Write before a successful Open, or after Close, fails without setting error_.
    if (state_ == nullptr || state_->stream == nullptr)
        return false;
    if (size == 0)
        return true;
    if (!gsf_output_write(state_->stream, size, static_cast<const guint8 *>(data))) {
        error_ = ErrorOf(state_->sink, "Cannot write the file.");
        return false;
    }
    return true;
}

bool CCompound_File_Writer::Close()
{
    if (state_ == nullptr || state_->stream == nullptr)
        return false;
    bool ok = gsf_output_close(state_->stream);
    // The new close is put first in each &&, so every close runs even after an earlier one has
    // failed.
    ok = gsf_output_close(GSF_OUTPUT(state_->outfile)) && ok;
    // The compound file closes its sink with it; close it here only if it did not.
    if (!gsf_output_is_closed(state_->sink))
        ok = gsf_output_close(state_->sink) && ok;
    if (!ok)
        error_ = ErrorOf(state_->sink, "Cannot write the file.");
    // With no state left, any later Write or Close returns false.
    state_.reset();
    return ok;
}
