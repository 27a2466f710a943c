/*
 * Replaces an export's file in steps. CheckWritable opens an existing file without truncating it,
 * Prepare creates a hidden temporary file beside it for the writer, and Commit sets its
 * permissions and renames it over the final name. The destructor deletes the temporary file unless
 * Commit succeeded.
 */
#include "core/export/export_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Read, not set and restored: changing the mask races with other threads creating files.
mode_t ProcessUmask()
{
    // Parses the octal Umask line of the kernel's status file; 022 is used when that file cannot
    // be read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

} // namespace

CExport_Target::CExport_Target(QString finalPath) : final_(std::move(finalPath)) {}

CExport_Target::~CExport_Target()
{
    if (!committed_ && !temp_.isEmpty())
        QFile::remove(temp_);
}

QString CExport_Target::Folder() const { return QFileInfo(final_).absolutePath(); }

CResult CExport_Target::CheckWritable() const
{
    QFileInfo info(final_);
    if (!info.exists())
        return {};
    if (info.isDir())
        return CResult::Fail(EResult_Code::NotRegularFile, QStringLiteral("Is a directory"));
    QFile file(final_);
    if (!file.open(QIODevice::ReadWrite)) // never truncates
        return CResult::Fail(EResult_Code::CannotOpen, file.errorString());
    return {};
}

CResult CExport_Target::Prepare()
{
    // A name like ".out.xlsx.a1B2c3" in the final file's folder keeps the rename on one file
    // system.
    QTemporaryFile file(QDir(Folder()).filePath(u'.' + QFileInfo(final_).fileName() + QStringLiteral(".XXXXXX")));
    // The file outlives this function; removing it is left to the destructor.
    file.setAutoRemove(false);
    if (!file.open())
        return CResult::Fail(EResult_Code::WriteFailed, file.errorString());
    temp_ = file.fileName();
    return {};
}

CResult CExport_Target::Commit()
{
    const QByteArray from = QFile::encodeName(temp_);
    const QByteArray to = QFile::encodeName(final_);
    struct stat old{};
    mode_t mode;
    // QTemporaryFile creates owner-only files, so the mode is set: the old file's bits, or 0666
    // less the umask (0644 under 022).
    if (::stat(to.constData(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode = 0666 & ~ProcessUmask();
    }
    // On failure committed_ stays false, so the destructor removes the temporary file.
    if (::chmod(from.constData(), mode) != 0 || std::rename(from.constData(), to.constData()) != 0)
        return CResult::Fail(EResult_Code::WriteFailed, QString::fromLocal8Bit(std::strerror(errno)));
    committed_ = true;
    return {};
}
