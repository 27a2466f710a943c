#pragma once

#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <mutex>
#include <vector>

// The simulator's logs (delivered.jsonl, network.jsonl): one JSON object a line,
// appended as things happen and kept in memory for tests. One writer and one reader
// for both; each kind of line is a type with ToJson() and a static FromJson().

namespace json_lines {

// An empty path keeps a log in memory only; otherwise false with a reason when the
// file cannot be appended to.
bool CanAppend(const QString &path, QString *error);
// Opened per line, so that a reader of the file always sees whole lines and a log
// that was removed between two lines is started again.
void Append(const QString &path, const QJsonObject &object);
// The objects of the file's lines; blank lines are skipped, other lines that are no
// JSON object counted in `badLines`.
std::vector<QJsonObject> ReadObjects(const QString &path, int *badLines);

} // namespace json_lines

// Reads a log file; lines that are not a T are skipped and counted.
template <typename T>
std::vector<T> ReadJsonLinesLog(const QString &path, int *badLines = nullptr)
{
    int bad = 0;
    std::vector<T> items;
    for (const QJsonObject &object : json_lines::ReadObjects(path, &bad)) {
        if (auto item = T::FromJson(object))
            items.push_back(*item);
        else
            ++bad;
    }
    if (badLines)
        *badLines = bad;
    return items;
}

// Appends items to a file (one JSON line each) and keeps them in memory. Safe from any
// thread.
template <typename T>
class CJson_Lines_Log
{
public:
    // An empty path keeps the items in memory only.
    bool Open(const QString &logPath, QString *error)
    {
        std::lock_guard lock(mutex);
        path = logPath;
        return json_lines::CanAppend(path, error);
    }
    void Append(const T &item)
    {
        std::lock_guard lock(mutex);
        items.push_back(item);
        if (!path.isEmpty())
            json_lines::Append(path, item.ToJson());
    }
    std::vector<T> Items() const
    {
        std::lock_guard lock(mutex);
        return items;
    }
    template <typename Predicate>
    size_t CountIf(Predicate predicate) const
    {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(items.begin(), items.end(), predicate));
    }
    size_t Count() const
    {
        std::lock_guard lock(mutex);
        return items.size();
    }
    void Clear()
    {
        std::lock_guard lock(mutex);
        items.clear();
    }

private:
    mutable std::mutex mutex;
    QString path;
    std::vector<T> items;
};
