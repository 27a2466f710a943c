#pragma once

#include <QString>

// The outcome of a store operation: a code, the system's text for a failure (shown
// through FileErrorText by the windows) and, where it applies, the byte offset the
// failure concerns. Stores report failures as values, never by throwing.
enum class EStore_Code {
    Ok = 0,
    OpenFailed,  // the file (or its folder) cannot be opened or created
    ReadFailed,
    WriteFailed, // a write, flush or rename failed; the old file is kept
    Changed,     // the file was replaced by someone else since it was loaded
    Missing,     // a named file or entry does not exist
    Refused,     // the request breaks a rule; `text` is the product's message
};

struct CStore_Result
{
    EStore_Code code = EStore_Code::Ok;
    QString text;
    qint64 offset = -1;

    bool ok() const { return code == EStore_Code::Ok; }
    static CStore_Result Ok() { return {}; }
    static CStore_Result Fail(EStore_Code code, const QString &text, qint64 offset = -1)
    {
        return {code, text, offset};
    }
};
