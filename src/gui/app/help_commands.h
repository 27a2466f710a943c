#pragma once

#include "gui/app/command_context.h"

#include <QObject>

#include <functional>

// About Us, Help Manual and Support (and the help link under the command bar).
class CHelp_Commands : public QObject
{
    Q_OBJECT
public:
    CHelp_Commands(const CCommand_Context &context, QObject *parent = nullptr);

    // Opens a local file with the desktop; tests replace it (empty: the desktop's).
    using CFile_Opener = std::function<bool(const QString &path)>;
    static void SetFileOpener(CFile_Opener opener);
    // The support text over `parent` (the main window's Support, the progress window's link).
    static void ShowSupport(QWidget *parent);

public slots:
    void About();
    // Opens README.md beside the program; says where it is when nothing opens it.
    void HelpManual();
    void Support();

private:
    CCommand_Context context;
};
