#pragma once

#include "import/import_inserter.h"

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
// the character of that code. Calls onToken for each non-empty token, the last
// one included.
template <typename F>
void TokeniseNumberText(QByteArrayView bytes, F &&onToken)
{
    QString token;
    for (const char b : bytes) {
        if (b == ' ')
            continue;
        if (b == ',' || b == '\r' || b == '\n') {
            if (!token.isEmpty()) {
                onToken(token);
                token.clear();
            }
            continue;
        }
        token += QChar(char16_t(quint8(b)));
    }
    if (!token.isEmpty())
        onToken(token);
}

// Reads a text file of numbers into the inserter. Files that start like a UTF-16 or
// UTF-8 byte-order mark are refused; the reader takes single-byte text only.
EText_Import_Outcome ImportTextFile(const QString &path, CImport_Inserter &inserter,
                                    const std::atomic_bool *cancel = nullptr);
