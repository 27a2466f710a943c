#pragma once

// Helpers of the store commands (sent-items, templates, exclusion).

#include "cli_command.h"

#include "core/app/app_services.h"
#include "core/app/result.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A stored text on one output line: a line break (CR LF or LF) as "\n", a lone CR as
// "\r", a tab as "\t", a backslash as "\\".
inline QString CliEscape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            continue; // the LF that follows writes the line break
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

// 1-based positions as listed, checked against `count`; sorted and unique, 0-based.
// Prints the refusal and returns nothing when one is not a position.
inline std::optional<std::vector<qsizetype>> CliPositions(const CCli_Command &self, const QStringList &args,
                                                          qsizetype count)
{
    std::vector<qsizetype> rows;
    for (const QString &a : args) {
        bool ok = false;
        const qlonglong n = a.toLongLong(&ok);
        if (!ok || n < 1 || n > count) {
            CliErr(QStringLiteral("bulksms %1: no item %2 (the list has %3)").arg(self.name, a).arg(count));
            return std::nullopt;
        }
        rows.push_back(qsizetype(n - 1));
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Prints a store failure as the windows show it; returns 1.
inline int CliStoreFailure(const CCli_Command &self, const CResult &r)
{
    const bool ruleText = r.code == EResult_Code::Refused || r.code == EResult_Code::Missing;
    CliErr(QStringLiteral("bulksms %1: %2").arg(self.name, ruleText ? r.text : FileErrorText(r.text)));
    return 1;
}

inline int CliRefuse(const CCli_Command &self, const QString &text)
{
    CliErr(QStringLiteral("bulksms %1: %2").arg(self.name, text));
    return 1;
}
