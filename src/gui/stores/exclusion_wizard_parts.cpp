/*
 * Small builders and message helpers the two wizard pages share, so both build their tables and
 * buttons and report failures in the same way.
 */
#include "gui/stores/exclusion_wizard_parts.h"

#include "core/app/app_services.h"
#include "core/app/result.h"
#include "gui/widgets/string_column_model.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>

#include <algorithm>

namespace exclusion_wizard {

QTableView *ListView(QWidget *parent, CString_Column_Model *model)
{
    auto *view = new QTableView(parent);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

QPushButton *MakeButton(QWidget *parent, const char *text)
{
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    // The object name is the button's text, so a button can be looked up by its caption.
    b->setObjectName(QString::fromUtf8(text));
    b->setAutoDefault(false);
    return b;
}

std::vector<int> SelectedRows(const QTableView *view)
{
    std::vector<int> rows;
    // selectedRows follows selection order; sorting it ascending lets a caller walk the rows
    // backwards and remove them without shifting the indexes still to come.
    for (const QModelIndex &index : view->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ShowFailure(QWidget *owner, const CResult &r)
{
    // Refused, Missing and Changed carry a message of their own and are shown unchanged; any other
    // code is treated as a file error and wrapped by FileErrorText.
    const bool ruleText = r.code == EResult_Code::Refused || r.code == EResult_Code::Missing ||
                          r.code == EResult_Code::Changed;
    CMessage_Box::Inform(owner, ruleText ? r.text : FileErrorText(r.text));
}

EMsg_Answer AskYesNoCancel(QWidget *owner, const QString &text)
{
    return CMessage_Box::Show(owner, {kCaptionConfirm, text, EMsg_Icon::Question, EMsg_Buttons::YesNoCancel});
}

void Reload(const CExclusion_Wizard_Context &context)
{
    // An empty function is skipped, so a context built without a reload callback is allowed.
    if (context.reloadExclusionSet)
        context.reloadExclusionSet();
}

} // namespace exclusion_wizard
