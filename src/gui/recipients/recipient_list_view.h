#pragma once

#include <QTableView>

// The recipient list. A cell change (a click in the wide Message column, End,
// Right, Ctrl+End) moves the view up and down only: scrolling sideways to the
// current cell would show the blank far end of the Message column, every row
// and the header looking empty. The horizontal scroll bar stays the user's.
class CRecipient_List_View : public QTableView
{
    Q_OBJECT
public:
    using QTableView::QTableView;

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
};
