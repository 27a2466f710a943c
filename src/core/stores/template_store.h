#pragma once

#include "core/app/text_file.h"

#include <QSet>
#include <QStringList>

#include <mutex>
#include <optional>

inline const QString kMsgTemplateExists = QStringLiteral("Entered template already exists.");
inline constexpr int kTemplateLimit = 1600;

// The templates store, "Templates.zenq": one template per line, LF ended, line feeds
// inside a template as the marker. Lists are newest first: the last line of the file
// is the first template.
class CTemplate_Store
{
public:
    explicit CTemplate_Store(QString path) : path(std::move(path)) {}
    const QString &Path() const { return path; }

    // The templates newest first, and the mark a later Save needs.
    CResult Load(QStringList &templates, CText_File_Mark &mark) const;

    // Appends one template at the end (the viewer's "Add New"; the viewer has already
    // refused an equal one). When `loaded` (the viewer's mark) ends where the append
    // starts, it is moved past it, so that a later Save does not keep it twice.
    CResult Append(const QString &text, CText_File_Mark *loaded = nullptr) const;

    // Adds the text unless the store holds it already, letters compared without regard
    // to case (by case folding). Check and append happen under one lock, so two senders
    // (threads or programs) adding the same message add it once. Blank texts are not
    // added. Thread-safe; keeps what it read so that the next call reads only what
    // was appended since.
    CResult AddIfAbsent(const QString &text, bool *added = nullptr);

    // Writes the list (newest first) so that it loads again in the same order; the
    // templates appended since `mark` are kept after it. `mark` becomes the new file's.
    CResult Save(const QStringList &templates, CText_File_Mark &mark) const;

private:
    CResult RefreshKeys(const CText_File_Lock &lock);

    QString path;
    std::mutex keysLock;
    QSet<QString> foldedKeys;
    CText_File_Mark keysMark; // what foldedKeys were read from
};

// The key under which automatic adding compares templates.
inline QString TemplateKey(const QString &text) { return text.toCaseFolded(); }

// The record of one line, or nothing for a blank line.
std::optional<QString> ParseTemplateLine(QStringView line);
QString FormatTemplateLine(const QString &text);

// The composer text after "Use Template": the template replaces the selection
// [start, end) (inserted at the caret when start == end; before everything with the
// caret at the start).
QString ComposeWithTemplate(const QString &composer, int start, int end, const QString &text);
