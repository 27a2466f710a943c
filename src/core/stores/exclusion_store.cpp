/*
 * Keeps exclusion lists as text files in one folder, plus an index file naming every list and an
 * in-force file naming the lists a run consults. Creating a list and adding a number hold the
 * index's lock throughout, so the duplicate check, the list file and the index line change
 * together. Names files are edited through EditNames, whose "nothing to write" failure (Missing
 * with an empty text) Unchanged turns back into success. LoadExclusionSet reads the in-force names
 * and merges the keys of every list it can read.
 */
#include "core/stores/exclusion_store.h"

#include "core/app/data_folder.h"
#include "core/app/text_file.h"
#include "core/stores/exclusion_rules.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cstdio>

namespace {

// Drops a trailing CR, so a file with CRLF line ends gives the same lines as one with LF.
QString LineText(QStringView line)
{
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line.toString();
}

// The non-blank lines of a file read under a lock the caller holds (trimmed, or as
// typed but for the line end).
CResult LockedLines(const CText_File_Lock &lock, QStringList &lines, bool trim = true)
{
    QByteArray bytes;
    if (auto r = lock.ReadFrom(0, bytes); !r.ok())
        return r;
    QString text = TextFile::DecodeBytes(bytes);
    // Every U+FEFF is removed, not only one at the start.
    text.remove(QChar(0xFEFF));
    lines.clear();
    for (const QStringView line : QStringView(text).split(u'\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(trim ? LineText(line).trimmed() : LineText(line));
    }
    return {};
}

// The lines are gathered in a local list and moved into `lines` only when the read succeeds, so on
// failure the caller's list is left as it was.
CResult ReadNonBlank(const QString &path, QStringList &lines, bool trim)
{
    QStringList read;
    auto r = TextFile::ReadLines(path, [&](QStringView line, bool) {
        if (!line.trimmed().isEmpty())
            read.append(trim ? LineText(line).trimmed() : LineText(line));
    });
    if (r.ok())
        lines = std::move(read);
    return r;
}

CResult RefuseName()
{
    return CResult::Fail(EResult_Code::Refused, kMsgInvalidName);
}

// A new list under the index's lock, which the caller holds: its file written fresh
// (never appended to a stale file of the same name), then its name appended to the index.
CResult CreateLocked(const CText_File_Lock &index, const QString &listPath, const QString &name,
                     const QStringList &numbers)
{
    // Rewrite replaces the whole body, so a stale file of the same name loses its old numbers.
    if (auto r = TextFile::Rewrite(listPath, [&](const CText_File_Lock &, QByteArray &body) {
            body = EncodeLines(numbers);
            return CResult();
        });
        !r.ok())
        return r;
    if (auto r = TextFile::AppendLocked(index, name + u'\n'); !r.ok()) {
        QFile::remove(listPath); // a list the index does not name would only be stale later
        return r;
    }
    return {};
}

} // namespace

// Every line, the last one included, ends in '\n': {"a","b"} encodes "a\nb\n".
QByteArray EncodeLines(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines)
        text += line + u'\n';
    return TextFile::EncodeText(text);
}

CExclusion_Store::CExclusion_Store(QString indexPath, QString inForcePath, QString folder)
    : indexPath(std::move(indexPath)), inForcePath(std::move(inForcePath)), folder(std::move(folder))
{
}

CExclusion_Store CExclusion_Store::ForPaths(const CData_Paths &paths)
{
    return CExclusion_Store(paths.exclusionIndex, paths.appExclusion, paths.exclusionFolder);
}

QString CExclusion_Store::ListPath(const QString &name) const
{
    // Each caller in this file first checks the name with IsStorableListName, which keeps the path
    // inside the folder.
    return folder + u'/' + name + QStringLiteral(".zenq");
}

CResult CExclusion_Store::ReadIndex(QStringList &names) const
{
    return ReadNonBlank(indexPath, names, true);
}

CResult CExclusion_Store::ReadInForce(QStringList &names) const
{
    return ReadNonBlank(inForcePath, names, true);
}

CResult CExclusion_Store::ReadList(const QString &name, QStringList &numbers) const
{
    if (!IsStorableListName(name))
        return RefuseName();
    // List lines are read as typed (only blank lines are dropped), unlike the index and in-force
    // names, which are trimmed.
    return ReadNonBlank(ListPath(name), numbers, false);
}

CResult CExclusion_Store::CreateList(const QString &name, const QStringList &numbers) const
{
    if (!IsStorableListName(name))
        return RefuseName();
    if (!QDir().mkpath(folder))
        return CResult::Fail(EResult_Code::CannotOpen, TextFile::SystemErrorText(errno));
    // The index's lock covers the duplicate check, the list file and the new index line.
    CText_File_Lock index;
    if (auto r = index.Acquire(indexPath, true); !r.ok())
        return r;
    QStringList available;
    if (auto r = LockedLines(index, available); !r.ok())
        return r;
    // Compared without regard to case, so "Work" is refused when "work" is already listed.
    if (available.contains(name, Qt::CaseInsensitive))
        return CResult::Fail(EResult_Code::Refused, kMsgListNameExists);
    return CreateLocked(index, ListPath(name), name, numbers);
}

CResult CExclusion_Store::SaveList(const QString &name, const QStringList &numbers) const
{
    if (!IsStorableListName(name))
        return RefuseName();
    // Only the list file is rewritten; the index is neither read nor changed.
    return TextFile::Rewrite(ListPath(name), [&](const CText_File_Lock &, QByteArray &body) {
        body = EncodeLines(numbers);
        return CResult();
    });
}

CResult CExclusion_Store::SaveInForce(const QStringList &names) const
{
    return TextFile::Rewrite(inForcePath, [&](const CText_File_Lock &, QByteArray &body) {
        body = EncodeLines(names);
        return CResult();
    });
}

namespace {

// Rewrites a names file with `edit` applied, unless `edit` changes nothing.
CResult EditNames(const QString &path, const std::function<bool(QStringList &)> &edit)
{
    // The names are read under the lock that Rewrite holds on the file. When `edit` reports no
    // change, the callback fails with Missing and an empty text, which Unchanged recognises
    // afterwards.
    return TextFile::Rewrite(path, [&](const CText_File_Lock &current, QByteArray &body) {
        QStringList names;
        if (auto r = LockedLines(current, names); !r.ok())
            return r;
        if (!edit(names))
            return CResult::Fail(EResult_Code::Missing, QString()); // nothing to write
        body = EncodeLines(names);
        return CResult();
    });
}

// A real Missing failure carries a text; only the "nothing to write" signal has none.
bool Unchanged(const CResult &r) { return r.code == EResult_Code::Missing && r.text.isEmpty(); }

} // namespace

// The file is renamed inside the index edit, under the index's lock. If the index cannot then be
// written, the file is renamed back. After that, the in-force names follow the rename, and an
// in-force file that does not name `from` still counts as success.
CResult CExclusion_Store::RenameList(const QString &from, const QString &to) const
{
    if (!IsStorableListName(from) || !IsStorableListName(to))
        return RefuseName();
    const QByteArray oldPath = QFile::encodeName(ListPath(from));
    const QByteArray newPath = QFile::encodeName(ListPath(to));
    bool moved = false;
    auto r = EditNames(indexPath, [&](QStringList &names) {
        if (!QFile::exists(ListPath(from)))
            return false;
        for (const QString &n : names) {
            // `from` itself is skipped, so a case-only rename such as "work" to "Work" is allowed.
            // Any other list matching `to` regardless of case blocks the rename.
            if (n != from && n.compare(to, Qt::CaseInsensitive) == 0)
                return false;
        }
        moved = std::rename(oldPath.constData(), newPath.constData()) == 0;
        if (!moved)
            return false;
        for (QString &n : names) {
            if (n == from)
                n = to;
        }
        return true;
    });
    if (!moved) {
        // A missing source file is reported first, whether the edit found it gone or the rename
        // did.
        if (!QFile::exists(ListPath(from)))
            return CResult::Fail(EResult_Code::Missing, kMsgFileAccessError);
        if (Unchanged(r))
            return CResult::Fail(EResult_Code::Refused, kMsgListNameExists);
        return r.ok() ? CResult::Fail(EResult_Code::WriteFailed, TextFile::SystemErrorText(errno)) : r;
    }
    if (!r.ok()) {
        std::rename(newPath.constData(), oldPath.constData()); // the index still names the old file
        return r;
    }
    // The in-force names are compared with exact case, as the index was.
    r = EditNames(inForcePath, [&](QStringList &names) {
        if (!names.contains(from))
            return false;
        for (QString &n : names) {
            if (n == from)
                n = to;
        }
        return true;
    });
    return Unchanged(r) ? CResult() : r;
}

// The index stays locked for the whole call. A list already indexed under another case is used
// with the index's spelling: adding to "work" when the index holds "Work" writes Work's file. A
// list not in the index is created with the number as its only line.
CResult CExclusion_Store::AddNumber(const QString &name, const QString &number, bool putInForce) const
{
    if (!IsStorableListName(name))
        return RefuseName();
    if (!QDir().mkpath(folder))
        return CResult::Fail(EResult_Code::CannotOpen, TextFile::SystemErrorText(errno));
    CText_File_Lock index;
    if (auto r = index.Acquire(indexPath, true); !r.ok())
        return r;
    QStringList available;
    if (auto r = LockedLines(index, available); !r.ok())
        return r;
    // The list as the index spells it: names are unique regardless of case.
    const auto listed = std::find_if(available.cbegin(), available.cend(),
                                     [&](const QString &n) { return n.compare(name, Qt::CaseInsensitive) == 0; });
    const QString list = listed == available.cend() ? name : *listed;
    if (listed == available.cend()) {
        if (auto r = CreateLocked(index, ListPath(list), list, {number}); !r.ok())
            return r;
    } else {
        const QString key = ExclusionKey(number);
        auto r = TextFile::Rewrite(ListPath(list), [&](const CText_File_Lock &current, QByteArray &body) {
            QStringList numbers;
            if (auto read = LockedLines(current, numbers, false); !read.ok())
                return read;
            for (const QString &n : numbers) {
                // Duplicates are found by key, so "98765 43210" is not added when "9876543210" is
                // already there; the file is then left untouched, and this is not an error.
                if (ExclusionKey(n) == key)
                    return CResult::Fail(EResult_Code::Missing, QString()); // nothing to write
            }
            numbers << number;
            body = EncodeLines(numbers);
            return CResult();
        });
        if (!r.ok() && !Unchanged(r))
            return r;
    }
    if (!putInForce)
        return {};
    auto r = EditNames(inForcePath, [&](QStringList &names) {
        // Exact match, so a list already in force is not appended a second time.
        if (names.contains(list))
            return false;
        names << list;
        return true;
    });
    return Unchanged(r) ? CResult() : r;
}

// Every name is validated before anything is removed. The list files are deleted inside the index
// edit, and the index and in-force names are matched exactly.
CResult CExclusion_Store::DeleteLists(const QStringList &names) const
{
    for (const QString &name : names) {
        if (!IsStorableListName(name))
            return RefuseName();
    }
    auto drop = [&](QStringList &lines) {
        const qsizetype before = lines.size();
        lines.removeIf([&](const QString &n) { return names.contains(n); });
        return lines.size() != before;
    };
    auto r = EditNames(indexPath, [&](QStringList &lines) {
        for (const QString &name : names)
            QFile::remove(ListPath(name));
        return drop(lines);
    });
    // A failed index edit returns before the in-force file is touched.
    if (!r.ok() && !Unchanged(r))
        return r;
    r = EditNames(inForcePath, drop);
    return Unchanged(r) ? CResult() : r;
}

// Only a failure to read the in-force file is an error. Badly named or unreadable lists are
// skipped, and keys may repeat across lists.
CResult CExclusion_Store::LoadExclusionSet(QStringList &keys) const
{
    QStringList inForce;
    if (auto r = ReadInForce(inForce); !r.ok())
        return r;
    keys.clear();
    for (const QString &name : inForce) {
        QStringList listKeys;
        if (!IsStorableListName(name) || !LoadExclusionFile(ListPath(name), listKeys).ok())
            continue; // an unreadable list excludes nothing
        keys += listKeys;
    }
    return {};
}

// Each line is reduced to its ExclusionKey and empty keys are dropped; `keys` changes only when
// the read succeeds.
CResult LoadExclusionFile(const QString &path, QStringList &keys)
{
    QStringList read;
    auto r = TextFile::ReadLines(path, [&](QStringView line, bool) {
        const QString key = ExclusionKey(LineText(line));
        if (!key.isEmpty())
            read.append(key);
    });
    if (r.ok())
        keys = std::move(read);
    return r;
}
