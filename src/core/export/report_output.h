#pragma once

#include <QFile>
#include <QString>
#include <QStringView>

// A text or HTML report being written: buffered, every write checked, in one of
// the two encodings of the product's text exports.
enum class EReport_Encoding {
    Utf16Le,    // byte-order mark FF FE, then raw UTF-16LE units (no line-break changes)
    Windows1252 // 8-bit, no mark
};

class CReport_Output
{
public:
    CReport_Output(const QString &path, EReport_Encoding encoding);

    bool Open();
    void Write(QStringView text);
    void Write(QLatin1StringView text) { pending_ += text; }
    // The text not yet written, for callers that build into it directly; Settle
    // writes it out once it is large.
    QString &Pending() { return pending_; }
    void Settle();
    // Flushes and closes; false when any write or the close failed.
    bool Close();
    QString ErrorText() const { return file_.errorString(); }

private:
    void Flush();

    QFile file_;
    EReport_Encoding encoding_;
    QString pending_;
    QByteArray bytes_;
    bool failed_ = false;
};

// Windows-1252 when every text fits it, else UTF-16LE with its mark: an 8-bit
// export of a Unicode list would otherwise turn its characters into "?".
EReport_Encoding EightBitOrUnicode(bool allTextFits);
