#pragma once

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <string_view>

// Writes a zip package member by member, each deflated as its bytes arrive: a
// member of any size passes through a few hundred kilobytes of buffers and goes
// to the file in one pass, never through a temporary file. The container (local
// headers, sizes, central directory, Zip64 records where offsets pass 4 GiB) is
// minizip's; the compression is zlib at its fastest level, which on worksheet XML
// costs a fraction of the default level's time for a file a third larger. Every
// call reports failure as false, and all later calls then fail too.
class CZip_Package_Writer
{
public:
    explicit CZip_Package_Writer(const QString &path); // creates or truncates the file
    ~CZip_Package_Writer();
    CZip_Package_Writer(const CZip_Package_Writer &) = delete;
    CZip_Package_Writer &operator=(const CZip_Package_Writer &) = delete;

    bool Ok() const { return ok_; }

    // A member written in pieces. `zip64` reserves the Zip64 size fields in its
    // local header: needed when the member may reach 4 GiB, whose plain sizes
    // cannot hold; without them such a member fails at EndMember.
    bool BeginMember(const char *name, bool zip64);
    bool WriteMember(std::string_view data);
    bool EndMember();

    bool AddMember(const char *name, QByteArrayView content);

    // Writes the central directory and closes the file.
    bool Close();

private:
    bool Deflate(int flush);

    struct CState;
    std::unique_ptr<CState> state_;
    bool ok_ = false;
};
