#pragma once

#include "gui/app/command_context.h"

#include <QObject>

// The exclusion lists: their wizard, and loading their numbers into the session
// when "Use Exclusion Rules" is checked.
class CExclusion_Wizard_Command : public QObject
{
    Q_OBJECT
public:
    CExclusion_Wizard_Command(const CCommand_Context &context, QObject *parent = nullptr);

public slots:
    // Opens the exclusion list wizard.
    void Run();

    // "Use Exclusion Rules" was clicked: checking it loads the numbers in force
    // into the session's exclusion numbers.
    void UseExclusionClicked(bool on);

    // Loads the numbers of the lists in force into the session, when "Use Exclusion
    // Rules" is checked (the wizard calls it after a save, delete or rename).
    void ReloadExclusionSet();

private:
    CCommand_Context context;
};
