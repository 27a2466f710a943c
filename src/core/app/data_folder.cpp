/*
 * Finds where the program keeps its data, builds every path from that root, and creates the folder
 * and its fixed files. AppPaths ties these together. On its first call it resolves the root, fills
 * CData_Paths through ForRoot, creates the root and prepares the folder; every later call returns
 * the same paths. ForRoot only builds strings; only PrepareDataFolder and AppPaths touch the disk.
 */
#include "core/app/data_folder.h"

#include "core/app/text_file.h"
#include "core/app/trace.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

CData_Paths CData_Paths::ForRoot(const QString &root)
{
    CData_Paths p;
    p.programFolder = ProgramFolder();
    // cleanPath drops trailing slashes and dot segments, so each joined path has single
    // separators.
    p.root = QDir::cleanPath(root);
    p.errorLog = p.root + QStringLiteral("/Error_Log.txt");
    p.dataFolder = p.root + QStringLiteral("/BULK_SMS_DATA");
    p.sentItems = p.dataFolder + QStringLiteral("/SentItem.zenq");
    p.templates = p.dataFolder + QStringLiteral("/Templates.zenq");
    p.appExclusion = p.dataFolder + QStringLiteral("/AppExclusion.zenq");
    p.exclusionFolder = p.dataFolder + QStringLiteral("/Exclusion");
    p.exclusionIndex = p.exclusionFolder + QStringLiteral("/ExListIndex.zenq");
    p.runDatabase = p.dataFolder + QStringLiteral("/Runs.sqlite");
    return p;
}

QString ProgramFolder()
{
    // /proc/self/exe is the platform's link to the running executable; when it cannot be resolved
    // the result is empty and the current directory is used.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (exe.isEmpty())
        return QDir::currentPath();
    return QFileInfo(exe).absolutePath();
}

bool IsSystemProgramFolder(const QString &folder)
{
    // A packaged program lives under /usr; even when root can write there, user data
    // must not land among the system's files (a package upgrade or removal would
    // take it along).
    const QString clean = QDir::cleanPath(folder);
    // Matches "/usr" and anything under "/usr/" (so "/usr2" is not matched), plus exactly "/bin"
    // and "/sbin".
    return clean == QStringLiteral("/usr") || clean.startsWith(QStringLiteral("/usr/"))
        || clean == QStringLiteral("/bin") || clean == QStringLiteral("/sbin");
}

QString ResolveDataRoot()
{
    const QString configured = qEnvironmentVariable("BULKSMS_DATA_DIR");
    if (!configured.isEmpty())
        return QDir(configured).absolutePath();
    const QString program = ProgramFolder();
    // access checks write permission for the real user of the process.
    if (!IsSystemProgramFolder(program) && ::access(QFile::encodeName(program).constData(), W_OK) == 0)
        return program;
    QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (xdg.isEmpty())
        xdg = QDir::homePath() + QStringLiteral("/.local/share");
    return xdg + QStringLiteral("/zenq-bulk-sms");
}

bool PrepareDataFolder(const CData_Paths &paths)
{
    bool ok = true;
    // Records the failure and traces it but goes on, so one failed step does not stop the later
    // ones.
    auto note = [&](const CResult &step, const QString &what) {
        if (!step.ok()) {
            ok = false;
            Trace(QStringLiteral("data folder: cannot create %1 %2").arg(what, step.text));
        }
    };
    auto folder = [](const QString &path) {
        // mkpath succeeds when the folder already exists.
        return QDir().mkpath(path) ? CResult() : CResult::Fail(EResult_Code::CannotOpen, QString());
    };
    // The folders come before the files inside them, so each CreateIfMissing finds its folder in
    // place.
    note(folder(paths.dataFolder), paths.dataFolder);
    note(TextFile::CreateIfMissing(paths.sentItems, true), paths.sentItems);
    note(TextFile::CreateIfMissing(paths.templates, true), paths.templates);
    note(TextFile::CreateIfMissing(paths.appExclusion, false), paths.appExclusion);
    note(folder(paths.exclusionFolder), paths.exclusionFolder);
    note(TextFile::CreateIfMissing(paths.exclusionIndex, false), paths.exclusionIndex);
    return ok;
}

const CData_Paths &AppPaths()
{
    // Resolved once per process; later changes to the environment have no effect. The result of
    // PrepareDataFolder is ignored here, so failures show only in the trace.
    static const CData_Paths paths = [] {
        CData_Paths p = CData_Paths::ForRoot(ResolveDataRoot());
        QDir().mkpath(p.root);
        PrepareDataFolder(p);
        return p;
    }();
    return paths;
}
