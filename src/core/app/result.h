#pragma once

#include <QString>

#include <utility>

// The outcome of reading, writing or storing something: Ok, or what went wrong, the
// message a user reads, and where in the input it happened. Readers, writers and stores
// return this instead of a bool with an out-parameter, an empty string or an exception.
//
//   CResult_Of<QString> text = ReadMessageFile(path);
//   if (!text.ok())
//       return Report(text.result.text);          // "... : contains a NUL byte"
//   Use(text.value);
//
//   CResult Save(...) { if (...) return CResult::Fail(EResult_Code::WriteFailed, why); return {}; }
enum class EResult_Code {
    Ok,
    CannotOpen,     // missing, no permission
    NotRegularFile, // a device, a pipe, a folder
    TooLarge,
    ReadFailed,
    WriteFailed,
    InvalidText,    // bytes that are no text of the expected encoding
    InvalidFormat,  // text that is not the expected layout
    Changed,        // the file was replaced by someone else since it was loaded
    Missing,        // a named file or entry does not exist
    Refused,        // the request breaks a rule; `text` is the product's message
};

struct CResult
{
    EResult_Code code = EResult_Code::Ok;
    QString text;       // what went wrong, in words for the user; empty when Ok
    qint64 offset = -1; // where in the input it went wrong (unit named by the producer); -1: nowhere in particular

    bool ok() const { return code == EResult_Code::Ok; }

    static CResult Fail(EResult_Code code, QString text, qint64 offset = -1)
    {
        return {code, std::move(text), offset};
    }
};

// A value, valid when `result` is Ok.
template <typename T>
struct CResult_Of
{
    CResult result;
    T value{};

    bool ok() const { return result.ok(); }

    CResult_Of() = default;
    CResult_Of(T v) : value(std::move(v)) {}
    CResult_Of(CResult failure) : result(std::move(failure)) {}
};
