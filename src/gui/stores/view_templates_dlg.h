#pragma once

#include "gui/import/list_import_command.h"
#include "core/stores/template_store.h"

#include <QDialog>

#include <functional>
#include <optional>
#include <utility>

class CString_Column_Model;
class QLabel;
class QTableView;

// The composer as "Use Template" sees it: its text (CR LF line breaks), the selection
// in that text, and the way to put a new text in (caret to the end).
struct CComposer_Link
{
    std::function<QString()> text;
    std::function<std::pair<int, int>()> selection;
    std::function<void(const QString &)> setText;
};

// "Templates": the stored templates, newest first, with Add New, Update, Clear
// Selected, Clear All, Import and Export Templates and Use Template. The store is
// written back when the window closes.
class CViewTemplates : public QDialog
{
    Q_OBJECT
public:
    struct CContext
    {
        QString storePath;
        CComposer_Link composer;
        // The file import with this list as its target: the templates it adds go on
        // top. Both return when their work has ended.
        std::function<CList_Import_Outcome(QWidget *owner, const QStringList &templates)> importTemplates;
        std::function<void(QWidget *owner, const QStringList &templates)> exportTemplates;
    };

    CViewTemplates(QWidget *parent, CContext context);
    ~CViewTemplates() override;

    QStringList Templates() const { return templates; }
    QTableView *List() const { return view; }
    bool IsLoading() const { return loading; }
    bool IsWorking() const { return loading || working; }

    void AddNew();
    void Update();
    void ClearSelected();
    void ClearAll();
    void Import();
    void Export();
    void UseTemplate();
    void reject() override; // Close and the close box; Escape does not close

signals:
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void StartLoading();
    void FinishLoading(const CResult &result, QStringList list, CText_File_Mark loadedMark);
    void Show(int selectRow = -1);
    std::vector<int> SelectedRows() const;
    bool Ready(bool needsRows);
    std::optional<int> SingleSelection(const QString &manyText, const QString &noneText);

    CContext context;
    CTemplate_Store store;
    CText_File_Mark mark;
    QStringList templates;
    CString_Column_Model *model;
    QTableView *view;
    QLabel *total;
    bool loading = false;
    bool working = false; // an import or export runs
    bool loadedOk = false;
    bool changed = false;
};
