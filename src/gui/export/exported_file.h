#pragma once

#include <QString>

#include <functional>

class QUrl;
class QWidget;

// Hands a file to the desktop's opener. Tests install a hook that records the
// request instead, so a test never starts a program.
class CFile_Opener
{
public:
    // Returns whether the opener accepted the request.
    using Hook = std::function<bool(const QUrl &)>;
    static bool Open(const QUrl &url);
    static void SetHook(Hook hook);
};

// Opens an exported file with the program the desktop associates with it; when
// that fails, opens the folder that holds it. A path that is gone shows
// "Does not exist.".
void OpenExportedFile(QWidget *parent, const QString &path);

// The saved-file notice: the message with "Open exported file." checked; OK with
// the box checked opens the file.
void ShowExportedNotice(QWidget *parent, const QString &message, const QString &path);
