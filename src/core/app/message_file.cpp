/*
 * Reads a message file by the user-text rules, naming the message when it is too large.
 */
#include "core/app/message_file.h"

#include "core/app/user_text_file.h"

CResult_Of<QString> ReadMessageFile(const QString &path)
{
    CResult_Of<QString> text = ReadUserTextFile(path, kMaxMessageFileBytes);
    // Only a TooLarge failure gets the extra words; everything else passes unchanged.
    if (text.result.code == EResult_Code::TooLarge)
        text.result.text += QStringLiteral(", too long for a message");
    return text;
}
