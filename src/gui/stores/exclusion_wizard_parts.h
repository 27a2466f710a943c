#pragma once

#include "core/app/data_folder.h"
#include "gui/import/list_import_command.h"
#include "gui/widgets/message_box.h"

#include <QStringList>

#include <functional>
#include <vector>

class CString_Column_Model;
struct CResult;
class QPushButton;
class QTableView;
class QWidget;

// What the exclusion wizard's owner gives it, shared by both of its pages.
struct CExclusion_Wizard_Context
{
    CData_Paths paths;
    // The main window reloads its exclusion set (after a save, delete or rename).
    std::function<void()> reloadExclusionSet;
    // The file import with the number list as its target: the numbers it adds go
    // on top. An empty path asks for the file. Both return when their work has ended.
    std::function<CList_Import_Outcome(QWidget *owner, const QStringList &numbers, const QString &path)>
        importNumbers;
    std::function<void(QWidget *owner, const QStringList &numbers)> exportNumbers;
};

// The controls and answers both pages of the exclusion wizard use.
namespace exclusion_wizard {

inline const QString kMsgContinue = QStringLiteral("Are you sure you want to continue?");

// A read-only list of texts with rows selected whole, several at a time.
QTableView *ListView(QWidget *parent, CString_Column_Model *model);
// A button named by its text, which Enter in a field does not press.
QPushButton *MakeButton(QWidget *parent, const char *text);
// The selected rows of a view, in ascending order.
std::vector<int> SelectedRows(const QTableView *view);
// A failed store operation: a rule's own text as it is, a file error as the file-access message.
void ShowFailure(QWidget *owner, const CResult &r);
EMsg_Answer AskYesNoCancel(QWidget *owner, const QString &text);
// Reloads the main window's exclusion set, when the owner asked for it.
void Reload(const CExclusion_Wizard_Context &context);

} // namespace exclusion_wizard
