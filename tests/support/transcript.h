#pragma once

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QString>

#include <vector>

// Recorded modem conversations keep control bytes readable: \r, \n and \xHH stand for
// the bytes; any other escaped character stands for itself.
inline QByteArray UnescapeTranscript(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.append(text[i]);
            continue;
        }
        const char c = text[++i];
        if (c == 'r') {
            out.append('\r');
        } else if (c == 'n') {
            out.append('\n');
        } else if (c == 'x' && i + 2 < text.size()) {
            out.append(char(text.mid(i + 1, 2).toInt(nullptr, 16)));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

// One recorded conversation. Line by line:
//   # comment
//   name: value          a header (the simulator profile to play, ...)
//   = key=value ...      the message the engine sends
//   > bytes              written towards the modem
//   < bytes              the modem's answer ("<" alone: no answer)
//   ! text               the outcome the engine reports
struct CTranscript_Step
{
    bool toModem = false;
    QByteArray bytes; // unescaped
    int line = 0;     // in the file, for failure messages
};

struct CTranscript
{
    QMap<QString, QString> headers;
    QMap<QString, QString> message;
    std::vector<CTranscript_Step> steps;
    QString outcome;
    bool loaded = false;
};

inline void ReadTranscriptLine(CTranscript &t, const QByteArray &line, int number)
{
    if (line.isEmpty() || line.startsWith('#'))
        return;
    const char kind = line[0];
    const QByteArray rest = line.mid(2);
    if (kind == '>' || kind == '<') {
        t.steps.push_back({kind == '>', UnescapeTranscript(rest), number});
    } else if (kind == '=') {
        for (const QByteArray &pair : rest.split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0)
                t.message[QString::fromUtf8(pair.left(eq))] = QString::fromUtf8(pair.mid(eq + 1));
        }
    } else if (kind == '!') {
        t.outcome = QString::fromUtf8(rest);
    } else if (const qsizetype colon = line.indexOf(": "); colon > 0) {
        t.headers[QString::fromUtf8(line.left(colon))] = QString::fromUtf8(line.mid(colon + 2)).trimmed();
    }
}

inline CTranscript LoadTranscript(const QString &path)
{
    CTranscript t;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return t;
    int number = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        ReadTranscriptLine(t, line, ++number);
    t.loaded = true;
    return t;
}
