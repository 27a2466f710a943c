// bulksms exclusion: the exclusion lists, as the Exclusion List Wizard keeps them.

#include "cli_command.h"
#include "cli_store_text.h"
#include "cli_workbook.h"

#include "core/app/data_folder.h"
#include "core/app/text_file.h"
#include "core/import/import_summary.h"
#include "core/import/list_import.h"
#include "core/import/text_import.h"
#include "core/stores/store_texts.h"
#include "core/stores/exclusion_rules.h"
#include "core/stores/exclusion_store.h"

namespace {


// The index's spelling of a list name given in any letter case.
std::optional<QString> KnownList(const CExclusion_Store &store, const QString &name, CResult &r)
{
    QStringList available;
    r = store.ReadIndex(available);
    if (!r.ok())
        return std::nullopt;
    for (const QString &n : available) {
        // Compares the trimmed name case-insensitively and returns the first index entry that
        // matches, so " vip" finds "VIP" and the caller uses the index's spelling.
        if (n.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return n;
    }
    // On return without a value, r holds either the ReadIndex failure or this Missing failure,
    // ready for CliStoreFailure.
    r = CResult::Fail(EResult_Code::Missing, QStringLiteral("There is no exclusion list named '%1'.").arg(name));
    return std::nullopt;
}

// Prints every list in index order. A list that also appears in the in-force list gets a tab and
// "in force" after its name.
int Lists(const CCli_Command &self, const CExclusion_Store &store)
{
    QStringList available;
    QStringList inForce;
    if (auto r = store.ReadIndex(available); !r.ok())
        return CliStoreFailure(self, r);
    if (auto r = store.ReadInForce(inForce); !r.ok())
        return CliStoreFailure(self, r);
    for (const QString &name : available)
        CliOut(inForce.contains(name) ? name + QStringLiteral("\tin force") : name);
    return 0;
}

int Show(const CCli_Command &self, const CExclusion_Store &store, const QString &name)
{
    CResult r;
    const auto known = KnownList(store, name, r);
    QStringList numbers;
    // When KnownList fails, r already holds its failure and numbers stays empty, so the single
    // check below covers both cases.
    if (known)
        r = store.ReadList(*known, numbers);
    if (!r.ok())
        return CliStoreFailure(self, r);
    for (const QString &n : numbers)
        CliOut(n);
    return 0;
}

// The numbers of a file, read as the wizard's Browse File reads one: a text file
// through the text import (commas, line breaks and spaces separate numbers), a
// workbook's first column of its first sheet; the import's counters say what it
// left out.
int Create(const CCli_Command &self, const CExclusion_Store &store, const QString &name, const QString &file)
{
    // Reads the index first so CheckNewListName can refuse a name that is already taken, before
    // any file is read.
    QStringList available;
    if (auto r = store.ReadIndex(available); !r.ok())
        return CliStoreFailure(self, r);
    if (const QString refusal = CheckNewListName(name, available); !refusal.isEmpty())
        return CliRefuse(self, refusal);
    // Sets up the import the Exclusion List Wizard uses, starting from an empty list, so only the
    // file's numbers are collected.
    CImport_Request request = CImport_Request::ForExclusionWizard(0);
    request.path = file;
    CList_Import import(QStringList(), request);
    switch (ClassifyRequestFile(request)) {
    case EImport_File_Kind::Missing: return CliRefuse(self, kMsgFileMissing);
    case EImport_File_Kind::Invalid: return CliRefuse(self, kMsgSelectValidFile);
    case EImport_File_Kind::Text:
        // An empty refusal from TextImportRefusal means the text file was read.
        if (const QString refusal = TextImportRefusal(ImportTextFile(file, import.Inserter())); !refusal.isEmpty())
            return CliRefuse(self, refusal);
        break;
    default: {
        CImport_Error_Log log;
        const auto source = CliOpenWorkbook(file, log);
        // A workbook contributes its first sheet's first column. If it cannot be opened or read,
        // the command exits with 1 and creates no list.
        if (!source || !CliImportSheet(*source, 1, {1}, import.Inserter(), log))
            return 1;
        break;
    }
    }
    const QStringList numbers = import.Added();
    // When the import accepted no numbers, the refusal is the wizard's outcome text built from the
    // import counters.
    if (numbers.isEmpty())
        return CliRefuse(self, ImportOutcomeText(EImport_Owner::ExclusionWizard, import.Counters()));
    // The import summary goes to stderr, so stdout carries only the saved message.
    CliErr(BuildImportSummary(import.Counters()).trimmed());
    // The name is trimmed before saving, matching the trimmed comparison KnownList uses later.
    if (auto r = store.CreateList(name.trimmed(), numbers); !r.ok())
        return CliStoreFailure(self, r);
    CliOut(kMsgListSaved);
    return 0;
}

// Replaces the in-force set with exactly the named lists. A name given twice in any letter case is
// kept once, and any unknown name aborts before SaveInForce, leaving the saved set unchanged.
int Use(const CCli_Command &self, const CExclusion_Store &store, const QStringList &names)
{
    QStringList inForce;
    for (const QString &name : names) {
        CResult r;
        const auto known = KnownList(store, name, r);
        if (!known)
            return CliStoreFailure(self, r);
        if (!inForce.contains(*known))
            inForce << *known;
    }
    if (auto r = store.SaveInForce(inForce); !r.ok())
        return CliStoreFailure(self, r);
    return 0;
}

int Delete(const CCli_Command &self, const CExclusion_Store &store, const QString &name)
{
    CResult r;
    const auto known = KnownList(store, name, r);
    // As in Show, r holds either the lookup failure or the result of the delete.
    if (known)
        r = store.DeleteLists({*known});
    return r.ok() ? 0 : CliStoreFailure(self, r);
}

int RunExclusion(const CCli_Command &self, const QStringList &args)
{
    // args.value(0) gives an empty verb when there are no arguments, which selects the question
    // text below.
    const QString verb = args.value(0);
    const CExclusion_Store store = CExclusion_Store::ForPaths(AppPaths());
    // Each verb is accepted only with its exact argument count; for example, "show" with two names
    // falls through to the usage error.
    if (verb == u"lists" && args.size() == 1)
        return Lists(self, store);
    if (verb == u"show" && args.size() == 2)
        return Show(self, store, args[1]);
    if (verb == u"delete" && args.size() == 2)
        return Delete(self, store, args[1]);
    if (verb == u"use" && args.size() >= 2)
        return Use(self, store, args.mid(1));
    if (verb == u"create") {
        // Only create goes through option parsing, with NAME as its single positional word.
        const CCli_Options options(args.mid(1), {QStringLiteral("numbers")}, {});
        if (!options.ok())
            return CliUsageError(self, options.error());
        if (options.positional().size() != 1 || !options.has(QStringLiteral("numbers")))
            return CliUsageError(self, QStringLiteral("create needs NAME and --numbers FILE"));
        return Create(self, store, options.positional().first(), options.value(QStringLiteral("numbers")));
    }
    return CliUsageError(self, verb.isEmpty() ? QStringLiteral("lists, show, create, use or delete?")
                                              : QStringLiteral("wrong action or arguments '%1'").arg(args.join(u' ')));
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("exclusion"),
    QStringLiteral("exclusion lists | show NAME | create NAME --numbers FILE | use NAME... | delete NAME"),
    QStringLiteral("Lists the exclusion lists (those in force marked), shows one, creates one from a file of "
                   "numbers (read as the wizard imports a file), sets the lists in force, or deletes one."),
    RunExclusion}};

} // namespace
