#pragma once

#include <QString>

// The outcome of a reader step: a code, the reason in words and, for parsers, the
// byte offset where the input went wrong (-1 when it does not apply). Readers below
// the GUI never show messages; their callers turn this into the product's texts.
// Kept small so that it can give way to the application-wide result type.
struct CImport_Result
{
    enum ECode { Ok = 0, NotFound, Unreadable, Refused, Empty, Cancelled };
    ECode code = Ok;
    QString text;
    qint64 offset = -1;

    bool ok() const { return code == Ok; }
    static CImport_Result Success() { return {}; }
    static CImport_Result Failure(ECode code, const QString &text, qint64 offset = -1)
    {
        return CImport_Result{code, text, offset};
    }
};
