// bulksms templates: the templates store, as the Templates window shows and edits it.

#include "cli_command.h"
#include "cli_store_text.h"

#include "app/data_folder.h"
#include "recipients/recipient_rules.h"
#include "stores/store_texts.h"
#include "stores/template_store.h"

namespace {


int List(const CCli_Command &self, const CTemplate_Store &store)
{
    QStringList templates;
    CStore_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    for (const QString &t : templates)
        CliOut(CliEscape(t));
    return 0;
}

// As "Add New" of the window: the exact text must not be a template yet.
int Add(const CCli_Command &self, const CTemplate_Store &store, const QString &text)
{
    if (text.trimmed().isEmpty())
        return CliRefuse(self, kMsgEnterText);
    if (text.size() > kTemplateLimit)
        return CliRefuse(self, QStringLiteral("A template holds at most %1 characters.").arg(kTemplateLimit));
    QStringList templates;
    CStore_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    if (templates.contains(text))
        return CliRefuse(self, kMsgTemplateExists);
    if (const auto r = store.Append(text); !r.ok())
        return CliStoreFailure(self, r);
    return 0;
}

int Delete(const CCli_Command &self, const CTemplate_Store &store, const QStringList &positions)
{
    QStringList templates;
    CStore_Mark mark;
    if (const auto r = store.Load(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    if (templates.isEmpty())
        return CliRefuse(self, kMsgStoreListEmpty);
    const auto rows = CliPositions(self, positions, templates.size());
    if (!rows)
        return 1;
    for (auto it = rows->rbegin(); it != rows->rend(); ++it)
        templates.removeAt(*it);
    if (const auto r = store.Save(templates, mark); !r.ok())
        return CliStoreFailure(self, r);
    return 0;
}

int RunTemplates(const CCli_Command &self, const QStringList &args)
{
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    const CTemplate_Store store(AppPaths().templates);
    if (verb == u"list" && rest.isEmpty())
        return List(self, store);
    if (verb == u"add" && rest.size() == 1)
        return Add(self, store, rest.first());
    if (verb == u"delete" && !rest.isEmpty())
        return Delete(self, store, rest);
    return CliUsageError(self, verb.isEmpty() ? QStringLiteral("list, add or delete?")
                                              : QStringLiteral("wrong action or arguments '%1'").arg(args.join(u' ')));
}

const CCli_Registration registration{CCli_Command{
    QStringLiteral("templates"),
    QStringLiteral("templates list | add TEXT | delete N..."),
    QStringLiteral("Lists the message templates (newest first, one a line), adds one, or deletes them by their "
                   "position as listed."),
    RunTemplates}};

} // namespace
