#pragma once

#include "app/command_context.h"

#include "stores/sent_item.h"

#include <QObject>

#include <vector>

// Sent Items: the window over the saved records of sent messages.
class CSent_Items_Command : public QObject
{
    Q_OBJECT
public:
    CSent_Items_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Opens the sent items.
    void Run();

private:
    void HandOver(const std::vector<CSent_Item> &items);

    CCommand_Context context;
};
