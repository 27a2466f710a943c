/*
 * Reads a chosen text file as single-byte text and feeds each token to the inserter, mapping the
 * file into memory when it can and reading a copy when it cannot. The refusal texts for the
 * outcomes that stop a read are kept here too.
 */
#include "core/import/text_import.h"

#include <QFile>

QString TextImportRefusal(EText_Import_Outcome outcome)
{
    switch (outcome) {
    case EText_Import_Outcome::Missing: return kMsgFileMissing;
    case EText_Import_Outcome::ByteOrderMark: return kMsgSelectAnsiFile;
    case EText_Import_Outcome::Empty: return kMsgFileEmpty;
    case EText_Import_Outcome::Unreadable: return kMsgFileMissing;
    case EText_Import_Outcome::Read:
    case EText_Import_Outcome::Cancelled: break;
    }
    return {};
}

EText_Import_Outcome ImportTextFile(const QString &path, CImport_Inserter &inserter, const std::atomic_bool *cancel)
{
    QFile file(path);
    if (!file.exists())
        return EText_Import_Outcome::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return EText_Import_Outcome::Unreadable;
    // Mapped, not copied: a file of a million numbers is read in place.
    const qint64 size = file.size();
    if (size == 0)
        return EText_Import_Outcome::Empty;
    const uchar *mapped = file.map(0, size);
    // When mapping fails, the whole file is read into this copy; it stays in scope until the
    // function returns, so the view built below stays valid either way.
    QByteArray copy;
    if (!mapped) {
        copy = file.readAll();
        mapped = reinterpret_cast<const uchar *>(copy.constData());
    }
    const QByteArrayView bytes(reinterpret_cast<const char *>(mapped), qsizetype(size));
    if (bytes.size() >= 2) {
        const quint8 a = quint8(bytes[0]), b = quint8(bytes[1]);
        if ((a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF) || (a == 0xEF && b == 0xBB))
            return EText_Import_Outcome::ByteOrderMark;
    }
    // About one number a line of a dozen bytes; the index grows if there are more.
    inserter.Target().ReserveStaged(qMin<qsizetype>(size / 12 + 16, 16 << 20));
    bool cancelled = false;
    qint64 tokens = 0;
    TokeniseNumberText(bytes, [&](QByteArrayView token) {
        // The flag is read only when the running count's low twelve bits are zero, once every 4096
        // tokens; after that every remaining token is skipped, though the tokeniser still walks to
        // the end of the file.
        if (cancelled || (cancel && (++tokens & 0xFFF) == 0 && cancel->load()))
            cancelled = true;
        else
            inserter.OfferLatin1(token);
    });
    return cancelled ? EText_Import_Outcome::Cancelled : EText_Import_Outcome::Read;
}
