/*
 * Opens an exported file with the desktop's handler through CFile_Opener, or through an installed
 * hook that replaces the desktop call. ShowExportedNotice runs the post-export notice and calls
 * OpenExportedFile only when the notice is accepted and it asks for the file to be opened.
 */
#include "gui/export/exported_file.h"

#include "gui/widgets/dialog_runner.h"
#include "gui/export/open_export_log_dlg.h"
#include "gui/widgets/message_box.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace {

CFile_Opener::Hook &OpenerHook()
{
    static CFile_Opener::Hook hook;
    return hook;
}

} // namespace

bool CFile_Opener::Open(const QUrl &url)
{
    if (OpenerHook())
        return OpenerHook()(url);
    return QDesktopServices::openUrl(url);
}

void CFile_Opener::SetHook(Hook hook) { OpenerHook() = std::move(hook); }

void OpenExportedFile(QWidget *parent, const QString &path)
{
    const QFileInfo info(path);
    // A path that has disappeared gets an information box instead of an open attempt.
    if (!info.exists()) {
        CMessage_Box::Show(parent, {kCaptionMessage, QStringLiteral("Does not exist."), EMsg_Icon::Information,
                                    EMsg_Buttons::Ok});
        return;
    }
    if (CFile_Opener::Open(QUrl::fromLocalFile(info.absoluteFilePath())))
        return;
    // No program for the file type: the folder at least lets the user pick one.
    CFile_Opener::Open(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

void ShowExportedNotice(QWidget *parent, const QString &message, const QString &path)
{
    COpen_Export_Log notice(parent, message);
    // The notice is raised and activated before it runs, so it comes to the front over the
    // exporting window.
    notice.raise();
    notice.activateWindow();
    if (CDialog_Runner::Run(notice) == QDialog::Accepted && notice.OpenRequested())
        OpenExportedFile(parent, path);
}
