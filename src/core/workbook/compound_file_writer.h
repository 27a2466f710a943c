#pragma once

#include <QString>

#include <cstddef>
#include <memory>

// A compound (OLE2) file holding one stream, written front to back through libgsf:
// the stream's bytes go to the disk as they come, so a stream of any size costs no
// memory. Every step reports failure; a failed file is left for the caller to remove.
class CCompound_File_Writer
{
public:
    CCompound_File_Writer();
    ~CCompound_File_Writer();
    CCompound_File_Writer(const CCompound_File_Writer &) = delete;
    CCompound_File_Writer &operator=(const CCompound_File_Writer &) = delete;

    // Creates the file and opens the stream `streamName` ("Workbook" for BIFF8).
    bool Open(const QString &path, const char *streamName);
    bool Write(const void *data, std::size_t size);
    // Closes the stream, writes the directory and closes the file.
    bool Close();
    // The system's or the library's text of the first failure.
    QString ErrorText() const { return error_; }

private:
    struct CState;
    std::unique_ptr<CState> state_;
    QString error_;
};
