/*
 * Keeps templates in a store file with one template per line, oldest first, and hands them out
 * newest first. Load reads the lines through TextFile::ReadLines and reverses them, and Save
 * writes them back in reverse through RewriteKeepingAppended, so lines appended after the caller's
 * mark survive. Append and AddIfAbsent both append through an exclusively held lock. AddIfAbsent
 * also caches case-folded keys together with the mark they were read from, guarded by keysLock, so
 * that on the same file a call reads only the bytes appended since the last one.
 */
#include "core/stores/template_store.h"

#include "core/app/codepage.h"
#include "core/app/text_file.h"
#include "core/stores/line_marker.h"

#include <algorithm>

std::optional<QString> ParseTemplateLine(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1); // readers take CR LF files too
    // Lines holding only whitespace yield no template, so Load, RefreshKeys and AddIfAbsent all
    // pass over them.
    if (line.trimmed().isEmpty())
        return std::nullopt;
    // DecodeLineBreaks undoes the EncodeLineBreaks that FormatTemplateLine applies, which is how a
    // template with line feeds can fit on one line.
    return DecodeLineBreaks(line.toString());
}

QString FormatTemplateLine(const QString &text)
{
    return EncodeLineBreaks(text) + u'\n';
}

CResult CTemplate_Store::Load(QStringList &templates, CText_File_Mark &mark) const
{
    QStringList fileOrder;
    const auto r = TextFile::ReadLines(
        path,
        [&](QStringView line, bool) {
            if (auto text = ParseTemplateLine(line))
                fileOrder.append(std::move(*text));
        },
        &mark);
    if (!r.ok())
        return r;
    // The file is oldest first, so reversing it puts the last line at index 0; for example, file
    // lines A, B, C load as C, B, A.
    std::reverse(fileOrder.begin(), fileOrder.end());
    templates = std::move(fileOrder);
    return r;
}

CResult CTemplate_Store::Append(const QString &text, CText_File_Mark *loaded) const
{
    CText_File_Lock lock;
    if (auto r = lock.Acquire(path, true); !r.ok())
        return r;
    // This is the mark taken under the lock, before our bytes go in; loaded is compared against
    // it.
    const CText_File_Mark before = lock.Mark();
    qint64 written = 0;
    if (auto r = TextFile::AppendLocked(lock, FormatTemplateLine(text), &written); !r.ok())
        return r;
    // The loaded mark is only advanced when it is the same file and ended exactly where this
    // append started. Otherwise it would also pass over lines that others appended in between, and
    // a later Save would drop them. Example: loaded at 100 bytes, before at 100, 40 bytes written,
    // so loaded becomes 140.
    const bool sameFile = loaded && loaded->exists && loaded->device == before.device && loaded->inode == before.inode;
    if (sameFile && loaded->size == before.size)
        loaded->size += written;
    return {};
}

QString ComposeWithTemplate(const QString &composer, int start, int end, const QString &text)
{
    start = std::clamp(start, 0, int(composer.size()));
    end = std::clamp(end, start, int(composer.size()));
    return composer.left(start) + text + composer.mid(end);
}

CResult CTemplate_Store::Save(const QStringList &templates, CText_File_Mark &mark) const
{
    QString text;
    // Walking the newest-first list backwards restores file order, so the reversal in Load gives
    // back the same list.
    for (auto it = templates.crbegin(); it != templates.crend(); ++it)
        text += FormatTemplateLine(*it);
    // mark serves both as the point after which appended bytes are kept and as the place that
    // receives the new file's mark.
    return TextFile::RewriteKeepingAppended(path, TextFile::EncodeText(text), mark, &mark);
}

// Brings foldedKeys up to the locked file: only the bytes appended since the last
// look when it is the same file, else everything.
CResult CTemplate_Store::RefreshKeys(const CText_File_Lock &lock)
{
    const CText_File_Mark now = lock.Mark();
    // A file that is the same and not shorter is read from the cached size onwards; anything else
    // drops every key and rereads from byte 0.
    const bool sameFile = keysMark.exists && now.device == keysMark.device && now.inode == keysMark.inode &&
                          now.size >= keysMark.size;
    qint64 from = sameFile ? keysMark.size : 0;
    if (!sameFile)
        foldedKeys.clear();
    QByteArray head;
    QByteArray bytes;
    // The first two bytes decide the encoding whatever from is, because a read that starts
    // mid-file cannot see the mark.
    if (auto r = lock.ReadFrom(0, head, 2); !r.ok())
        return r;
    const bool utf16 = TextFile::StartsWithMark(head);
    // Under UTF-16LE the byte-order mark itself is never read as text.
    if (utf16)
        from = std::max<qint64>(from, 2);
    if (auto r = lock.ReadFrom(from, bytes); !r.ok())
        return r;
    // The mark from head is put back in front of the UTF-16 bytes before decoding; any U+FEFF left
    // over, including marks in the middle of the file, is removed on the next line.
    QString text = utf16 ? TextFile::DecodeBytes(head + bytes) : FromWindows1252(bytes);
    text.remove(QChar(0xFEFF));
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (auto t = ParseTemplateLine(line))
            foldedKeys.insert(TemplateKey(*t));
    }
    // The next call starts from now.size when the file is still the same.
    keysMark = now;
    return {};
}

CResult CTemplate_Store::AddIfAbsent(const QString &text, bool *added)
{
    if (added)
        *added = false;
    if (text.trimmed().isEmpty())
        return {};
    // The mutex keeps foldedKeys and keysMark consistent between threads, and the file lock held
    // below does the same between processes. The mutex is taken first, and both stay held until
    // the append is done.
    std::lock_guard guard(keysLock);
    CText_File_Lock lock;
    if (auto r = lock.Acquire(path, true); !r.ok())
        return r;
    if (auto r = RefreshKeys(lock); !r.ok())
        return r;
    const QString key = TemplateKey(text);
    if (foldedKeys.contains(key))
        return {};
    // Appending through the held lock: taking it again would wait for ourselves.
    qint64 written = 0;
    if (auto r = TextFile::AppendLocked(lock, FormatTemplateLine(text), &written); !r.ok())
        return r;
    foldedKeys.insert(key);
    // Our own append is counted into keysMark, so the next refresh does not read it again.
    keysMark.size += written;
    if (added)
        *added = true;
    return {};
}
