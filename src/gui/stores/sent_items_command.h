#pragma once

#include "gui/app/command_context.h"

#include "core/stores/sent_item.h"

#include <QObject>

#include <vector>

class CRecipient_Table_Model;
class CSend_Command;

// Sent Items: the window over the saved records of sent messages.
class CSent_Items_Command : public QObject
{
    Q_OBJECT
public:
    // The records handed over go into `model`; `send` tells whether a run is open
    // (Clear Selected is refused meanwhile).
    CSent_Items_Command(const CCommand_Context &context, CRecipient_Table_Model &model, const CSend_Command &send,
                        QObject *parent = nullptr);

public slots:
    // Opens the sent items.
    void Run();

private:
    void HandOver(const std::vector<CSent_Item> &items);

    CCommand_Context context;
    CRecipient_Table_Model &model;
    const CSend_Command &send;
};
