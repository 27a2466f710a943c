/*
 * Buffers report text as UTF-16 and writes it to the file in blocks of 524,288 units (1 << 19),
 * encoded as Windows-1252 or as raw little-endian units. The first failed write sets failed_,
 * after which text is dropped, and Close reports the failure. Open must come first and Close last.
 */
#include "core/export/report_output.h"

#include "core/app/codepage.h"
#include "core/app/text_file.h"

#include <QtEndian>

namespace {
constexpr qsizetype kFlushUnits = 1 << 19;
}

CReport_Output::CReport_Output(const QString &path, EReport_Encoding encoding)
    : file_(path)
    , encoding_(encoding)
{
}

bool CReport_Output::Open()
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (encoding_ == EReport_Encoding::Utf16Le)
        failed_ = file_.write(TextFile::EncodeText({}, true)) != 2;
    return !failed_;
}

void CReport_Output::Write(QStringView text)
{
    pending_ += text;
    if (pending_.size() >= kFlushUnits)
        Flush();
}

void CReport_Output::Settle()
{
    if (pending_.size() >= kFlushUnits)
        Flush();
}

void CReport_Output::Flush()
{
    // After a failure the pending text is discarded, so the buffer stops growing.
    if (pending_.isEmpty() || failed_) {
        pending_.resize(0);
        return;
    }
    if (encoding_ == EReport_Encoding::Windows1252) {
        const QByteArray bytes = ToWindows1252(pending_);
        failed_ = file_.write(bytes) != bytes.size();
    } else {
        // Two bytes per unit; bytes_ keeps its room between flushes.
        bytes_.resize(pending_.size() * 2);
        qToLittleEndian<char16_t>(pending_.utf16(), pending_.size(), bytes_.data());
        failed_ = file_.write(bytes_) != bytes_.size();
    }
    pending_.resize(0); // keeps its room for the next blocks
}

bool CReport_Output::Close()
{
    Flush();
    if (!failed_ && !file_.flush())
        failed_ = true;
    file_.close();
    if (file_.error() != QFileDevice::NoError)
        failed_ = true;
    return !failed_;
}

EReport_Encoding EightBitOrUnicode(bool allTextFits)
{
    return allTextFits ? EReport_Encoding::Windows1252 : EReport_Encoding::Utf16Le;
}
