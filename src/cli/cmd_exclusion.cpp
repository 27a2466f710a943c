// bulksms exclusion: the exclusion lists, as the Exclusion List Wizard keeps them.

#include "cli_command.h"
#include "cli_store_text.h"

#include "app/data_folder.h"
#include "app/text_file.h"
#include "stores/store_texts.h"
#include "stores/exclusion_rules.h"
#include "stores/exclusion_store.h"

namespace {


// The index's spelling of a list name given in any letter case.
std::optional<QString> KnownList(const CExclusion_Store &store, const QString &name, CStore_Result &r)
{
    QStringList available;
    r = store.ReadIndex(available);
    if (!r.ok())
        return std::nullopt;
    for (const QString &n : available) {
        if (n.compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return n;
    }
    r = CStore_Result::Fail(EStore_Code::Missing, QStringLiteral("There is no exclusion list named '%1'.").arg(name));
    return std::nullopt;
}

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
    CStore_Result r;
    const auto known = KnownList(store, name, r);
    QStringList numbers;
    if (known)
        r = store.ReadList(*known, numbers);
    if (!r.ok())
        return CliStoreFailure(self, r);
    for (const QString &n : numbers)
        CliOut(n);
    return 0;
}

// Numbers of a text file, one a line, checked as the wizard checks a typed number;
// refused lines are reported and left out.
int Create(const CCli_Command &self, const CExclusion_Store &store, const QString &name, const QString &file)
{
    QStringList available;
    if (auto r = store.ReadIndex(available); !r.ok())
        return CliStoreFailure(self, r);
    if (const QString refusal = CheckNewListName(name, available); !refusal.isEmpty())
        return CliRefuse(self, refusal);
    QString error;
    const auto lines = CStdioFileEx::ReadAllLines(file, &error);
    if (!lines)
        return CliRefuse(self, QStringLiteral("cannot read %1: %2").arg(file, error));
    QStringList numbers;
    QSet<QString> keys;
    for (qsizetype i = 0; i < lines->size(); ++i) {
        const QString typed = lines->at(i).trimmed();
        if (typed.isEmpty())
            continue;
        if (const QString refusal = CheckExclusionNumber(typed, keys); !refusal.isEmpty()) {
            CliErr(QStringLiteral("bulksms %1: %2 line %3: %4").arg(self.name, file).arg(i + 1).arg(refusal));
            continue;
        }
        keys.insert(ExclusionKey(typed));
        numbers.append(typed); // in file order, as the wizard's file import keeps it
    }
    if (numbers.isEmpty())
        return CliRefuse(self, kMsgStoreListEmpty);
    if (auto r = store.CreateList(name.trimmed(), numbers); !r.ok())
        return CliStoreFailure(self, r);
    CliOut(kMsgListSaved);
    return 0;
}

int Use(const CCli_Command &self, const CExclusion_Store &store, const QStringList &names)
{
    QStringList inForce;
    for (const QString &name : names) {
        CStore_Result r;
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
    CStore_Result r;
    const auto known = KnownList(store, name, r);
    if (known)
        r = store.DeleteLists({*known});
    return r.ok() ? 0 : CliStoreFailure(self, r);
}

int RunExclusion(const CCli_Command &self, const QStringList &args)
{
    const QString verb = args.value(0);
    const CExclusion_Store store = CExclusion_Store::ForPaths(AppPaths());
    if (verb == u"lists" && args.size() == 1)
        return Lists(self, store);
    if (verb == u"show" && args.size() == 2)
        return Show(self, store, args[1]);
    if (verb == u"delete" && args.size() == 2)
        return Delete(self, store, args[1]);
    if (verb == u"use" && args.size() >= 2)
        return Use(self, store, args.mid(1));
    if (verb == u"create") {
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
                   "numbers (one a line), sets the lists in force, or deletes one."),
    RunExclusion}};

} // namespace
