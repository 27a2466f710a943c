/*
 * Provides the file side of the JSON-lines logs. A writability probe skips an empty path. An
 * appender reopens the file for each object and writes it compactly on its own line. A reader
 * parses the file line by line into objects and counts the lines that are no JSON object.
 */
#include "json_lines_log.h"

#include <QFile>
#include <QJsonDocument>

namespace json_lines {

bool CanAppend(const QString &path, QString *error)
{
    if (path.isEmpty())
        return true;
    QFile file(path);
    // Opening for writing in append mode creates a missing file, so the probe can leave an empty
    // log behind.
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
    if (error)
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return false;
}

void Append(const QString &path, const QJsonObject &object)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

std::vector<QJsonObject> ReadObjects(const QString &path, int *badLines)
{
    std::vector<QJsonObject> objects;
    int bad = 0;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.atEnd()) {
            // Trimmed so that CRLF endings and stray blanks around a line do not make it
            // unparseable.
            const QByteArray line = file.readLine().trimmed();
            if (line.isEmpty())
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject())
                objects.push_back(doc.object());
            else
                ++bad;
        }
    }
    if (badLines)
        *badLines = bad;
    return objects;
}

} // namespace json_lines
