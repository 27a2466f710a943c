#pragma once

#include "core/import/import_inserter.h"

#include <QByteArrayView>
#include <QString>

#include <atomic>

// Why a text file gave no tokens.
enum class EText_Import_Outcome { Read, Missing, ByteOrderMark, Empty, Unreadable, Cancelled };

// The refusal text of an outcome ("Please select the ANSI encoded text file." ...);
// empty for Read and Cancelled.
QString TextImportRefusal(EText_Import_Outcome outcome);

// Splits single-byte text into tokens: spaces are dropped (98765 43210 is one
// token), commas, carriage returns and line feeds end a token; every other byte is
// the character of that code. Calls onToken with the bytes of each non-empty
// token (valid until the next call), the last one included.
template <typename F>
void TokeniseNumberText(QByteArrayView bytes, F &&onToken)
{
    // Tokens are cut as byte spans: a million numbers must not grow a string one
    // character at a time, nor become a million texts only to be packed again.
    QByteArray joined;
    const char *const data = bytes.data();
    const qsizetype n = bytes.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n) {
            const char b = data[i];
            if (b != ',' && b != '\r' && b != '\n')
                continue;
        }
        QByteArrayView span(data + start, i - start);
        start = i + 1;
        if (span.contains(' ')) {
            joined.clear();
            for (const char c : span)
                if (c != ' ')
                    joined += c;
            span = joined;
        }
        if (!span.isEmpty())
            onToken(span);
    }
}

// Reads a text file of numbers into the inserter. Files that start like a UTF-16 or
// UTF-8 byte-order mark are refused; the reader takes single-byte text only.
EText_Import_Outcome ImportTextFile(const QString &path, CImport_Inserter &inserter,
                                    const std::atomic_bool *cancel = nullptr);
