/*
 * Answers the three help commands: About shows the product name and version in a message box,
 * HelpManual looks for README.md in a list of folders and hands the first one found to the file
 * opener, and Support shows a contact text. The opener is a function-local static, so a
 * replacement set through SetFileOpener holds for every instance. About and HelpManual do nothing
 * while the shared context reports busy.
 */
#include "gui/app/help_commands.h"

#include "core/app/data_folder.h"
#include "core/app/product.h"
#include "gui/widgets/message_box.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {
bool OpenWithDesktop(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// Built on first use, so a default exists before any SetFileOpener call.
CHelp_Commands::CFile_Opener &FileOpener()
{
    static CHelp_Commands::CFile_Opener opener = OpenWithDesktop;
    return opener;
}
} // namespace

CHelp_Commands::CHelp_Commands(const CCommand_Context &context, QObject *parent)
    : QObject(parent), context(context)
{
}

void CHelp_Commands::SetFileOpener(CFile_Opener opener)
{
    // Calling an empty std::function throws std::bad_function_call, so an empty opener puts the
    // desktop opener back instead.
    FileOpener() = opener ? std::move(opener) : CFile_Opener(OpenWithDesktop);
}

void CHelp_Commands::About()
{
    if (context.busy.Busy())
        return;
    CMessage_Box::Show(context.window, {QStringLiteral("About Us"),
                              kProductName + QStringLiteral("\nVersion ")
                                  + QStringLiteral(BULKSMS_VERSION)
                                  + QStringLiteral("\n\nBulk SMS through GSM USB modems and phones."
                                                   "\nLicence: see the terms shipped with this copy (README.md)."),
                              EMsg_Icon::Information, EMsg_Buttons::Ok});
}

void CHelp_Commands::HelpManual()
{
    if (context.busy.Busy())
        return;
    // An installed copy reads the manual the package installed; a copy run from its
    // build folder reads the checkout's.
    const QString program = ProgramFolder();
    QStringList candidates = {program + QStringLiteral("/README.md"),
                              program + QStringLiteral("/../share/doc/bulksms/README.md")};
    // The build-tree paths, two levels above the program and the BULKSMS_SOURCE_DIR folder, are
    // added only outside a system program folder.
    if (!IsSystemProgramFolder(program))
        candidates << program + QStringLiteral("/../../README.md") << QStringLiteral(BULKSMS_SOURCE_DIR "/README.md");
    // The first candidate that is a regular file wins; if opening it fails, later candidates are
    // not tried.
    for (const QString &path : candidates) {
        if (!QFileInfo(path).isFile())
            continue;
        // Canonicalising resolves the ".." segments, so the warning shows a plain location.
        const QString manual = QFileInfo(path).canonicalFilePath();
        if (!FileOpener()(manual))
            CMessage_Box::Warn(context.window, QStringLiteral("The Help Manual could not be opened: no program on this "
                                                    "desktop opens it.\n\nIt is the file:\n")
                                         + QDir::toNativeSeparators(manual));
        return;
    }
    // Reached only when no candidate exists as a file.
    CMessage_Box::Show(context.window, {kCaptionWarning, QStringLiteral("File does not exist on selected location."),
                              EMsg_Icon::Warning, EMsg_Buttons::Ok});
}

void CHelp_Commands::Support()
{
    ShowSupport(context.window);
}

void CHelp_Commands::ShowSupport(QWidget *parent)
{
    CMessage_Box::Show(parent, {QStringLiteral("Support"),
                              QStringLiteral("For help, read the Help Manual (README.md) shipped with "
                                             "the program; it describes every window and option.\n\n"
                                             "For anything it does not answer, contact the team that "
                                             "gave you this copy."),
                              EMsg_Icon::Information, EMsg_Buttons::Ok});
}
