/*
 * Saves the horizontal scroll value, lets QTableView scroll to the index, then restores it.
 */
#include "gui/recipients/recipient_list_view.h"

#include <QScrollBar>

void CRecipient_List_View::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const int sideways = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(sideways);
}
