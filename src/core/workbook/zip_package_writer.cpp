#include "core/workbook/zip_package_writer.h"

#include <QFile>

#include <libdeflate.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <vector>

namespace {

// 1980-01-01 00:00, the first day a zip date can name: the package members carry
// no meaningful time of their own (the workbook's is in docProps/core.xml).
constexpr uLong kDosEpoch = (1u << 21) | (1u << 16);
constexpr int kLevel = 1;
constexpr std::size_t kOutputSize = 256 * 1024;

} // namespace

struct CZip_Package_Writer::CState
{
    zipFile zip = nullptr;
    z_stream stream{};
    bool streamReady = false;
    bool inMember = false;
    std::vector<unsigned char> output = std::vector<unsigned char>(kOutputSize);
    // zlib's own CRC runs at a fraction of libdeflate's, which uses the CPU's
    // carry-less multiply: on a large sheet the difference is most of a second.
    quint32 crc = 0;
    quint64 size = 0;
};

CZip_Package_Writer::CZip_Package_Writer(const QString &path) : state_(std::make_unique<CState>())
{
    state_->zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    state_->streamReady
        = deflateInit2(&state_->stream, kLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    ok_ = state_->zip != nullptr && state_->streamReady;
}

CZip_Package_Writer::~CZip_Package_Writer()
{
    if (state_->zip != nullptr)
        zipClose(state_->zip, nullptr); // failure path only: the caller discards the file
    if (state_->streamReady)
        deflateEnd(&state_->stream);
}

bool CZip_Package_Writer::BeginMember(const char *name, bool zip64)
{
    if (!ok_ || state_->inMember)
        return ok_ = false;
    zip_fileinfo info{};
    info.dosDate = kDosEpoch;
    ok_ = zipOpenNewFileInZip4_64(state_->zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, kLevel,
                                  /*raw*/ 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, zip64 ? 1 : 0)
              == ZIP_OK
          && deflateReset(&state_->stream) == Z_OK;
    state_->inMember = ok_;
    state_->crc = 0;
    state_->size = 0;
    return ok_;
}

bool CZip_Package_Writer::Deflate(int flush)
{
    z_stream &s = state_->stream;
    for (;;) {
        s.next_out = state_->output.data();
        s.avail_out = uInt(state_->output.size());
        const int z = deflate(&s, flush);
        if (z != Z_OK && z != Z_STREAM_END && z != Z_BUF_ERROR)
            return ok_ = false;
        const unsigned produced = unsigned(state_->output.size() - s.avail_out);
        if (z == Z_BUF_ERROR && produced == 0 && flush == Z_FINISH)
            return ok_ = false; // no progress possible: the stream is not what it should be
        if (produced > 0 && zipWriteInFileInZip(state_->zip, state_->output.data(), produced) != ZIP_OK)
            return ok_ = false;
        // More output is pending only while zlib filled the whole buffer.
        if (s.avail_out != 0 && (flush != Z_FINISH || z == Z_STREAM_END))
            return true;
    }
}

bool CZip_Package_Writer::WriteMember(std::string_view data)
{
    if (!ok_ || !state_->inMember)
        return ok_ = false;
    z_stream &s = state_->stream;
    while (!data.empty()) {
        // avail_in is 32 bits wide; the callers' pieces are far smaller anyway.
        const std::size_t piece = qMin<std::size_t>(data.size(), 1u << 30);
        state_->crc = libdeflate_crc32(state_->crc, data.data(), piece);
        state_->size += piece;
        s.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
        s.avail_in = uInt(piece);
        if (!Deflate(Z_NO_FLUSH))
            return false;
        data.remove_prefix(piece);
    }
    return true;
}

bool CZip_Package_Writer::EndMember()
{
    if (!ok_ || !state_->inMember)
        return ok_ = false;
    state_->stream.avail_in = 0;
    const bool deflated = Deflate(Z_FINISH);
    state_->inMember = false;
    return ok_ = deflated && zipCloseFileInZipRaw64(state_->zip, state_->size, state_->crc) == ZIP_OK;
}

bool CZip_Package_Writer::AddMember(const char *name, QByteArrayView content)
{
    return BeginMember(name, false) && WriteMember(std::string_view(content.data(), std::size_t(content.size())))
           && EndMember();
}

bool CZip_Package_Writer::Close()
{
    if (state_->zip == nullptr)
        return ok_ = false;
    const bool closed = zipClose(state_->zip, nullptr) == ZIP_OK;
    state_->zip = nullptr;
    return ok_ = ok_ && !state_->inMember && closed;
}
