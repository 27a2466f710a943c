#pragma once

#include "core/app/product.h"
#include "core/app/text_file.h"

#include <QStringList>

struct CData_Paths;

inline const QString kMsgListSaved = QStringLiteral("Exclusion List has been saved successfully.");

// The exclusion lists: the index of available lists ("ExListIndex.zenq"), the lists
// in force ("AppExclusion.zenq") and one file of numbers per list, all LF ended.
// Every write is a whole-file atomic rewrite or an append under the file's lock, and
// reports success only when everything it had to write was written.
class CExclusion_Store
{
public:
    CExclusion_Store(QString indexPath, QString inForcePath, QString folder);
    static CExclusion_Store ForPaths(const CData_Paths &paths);

    QString ListPath(const QString &name) const;

    CResult ReadIndex(QStringList &names) const;   // "Available Lists"
    CResult ReadInForce(QStringList &names) const; // "Exclude when sending SMS"
    CResult ReadList(const QString &name, QStringList &numbers) const; // as typed

    // A new list: its file written fresh (never appended to a stale file of the same
    // name), then its name appended to the index (created when missing). Refused
    // with "List name already exists." when the index holds the name already.
    CResult CreateList(const QString &name, const QStringList &numbers) const;
    // An existing list's numbers replaced.
    CResult SaveList(const QString &name, const QStringList &numbers) const;
    // The list file moved to the new name and the name replaced in the index and,
    // when the list is in force, in the lists in force. A missing list file gives
    // Missing with "Error in file accessing.".
    CResult RenameList(const QString &from, const QString &to) const;
    // The lists' files removed and their names taken out of both files.
    CResult DeleteLists(const QStringList &names) const;
    CResult SaveInForce(const QStringList &names) const;
    // Adds a number to a list unless the list holds it already (same ExclusionKey),
    // creating the list when the index lacks it, and with `putInForce` adds the list to
    // the lists in force. The index's lock is held throughout: adders in several
    // threads and processes at once keep every number.
    CResult AddNumber(const QString &name, const QString &number, bool putInForce) const;

    // The keys (ExclusionKey) of every number of every list in force; an unreadable
    // list adds nothing, an unreadable "AppExclusion.zenq" is a failure.
    CResult LoadExclusionSet(QStringList &keys) const;

private:
    QString indexPath;
    QString inForcePath;
    QString folder;
};

// The keys (ExclusionKey) of a file of one number a line, read as a list file is
// (UTF-16LE after its mark, else Windows-1252): the one loader of exclusion numbers,
// for the lists in force and for a file a command names (`--exclude FILE`).
CResult LoadExclusionFile(const QString &path, QStringList &keys);

// The UTF-16LE bytes of LF-ended lines.
QByteArray EncodeLines(const QStringList &lines);
