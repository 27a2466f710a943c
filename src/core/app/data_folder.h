#pragma once

#include <QString>

// Every path of the data folder, fixed for the run once resolved.
struct CData_Paths
{
    QString programFolder; // folder of the running executable
    QString root;          // folder that holds BULK_SMS_DATA and Error_Log.txt
    QString errorLog;      // root/Error_Log.txt
    QString dataFolder;    // root/BULK_SMS_DATA
    QString sentItems;     // .../SentItem.zenq
    QString templates;     // .../Templates.zenq
    QString appExclusion;  // .../AppExclusion.zenq
    QString exclusionFolder;
    QString exclusionIndex; // .../Exclusion/ExListIndex.zenq
    QString runDatabase;    // .../Runs.sqlite, the program's own record of sending runs

    // Paths under a given root.
    static CData_Paths ForRoot(const QString &root);
};

// The folder of the running executable (no trailing slash).
QString ProgramFolder();

// True for the folders a package installs programs into (/usr/...), which never
// hold user data even when writable.
bool IsSystemProgramFolder(const QString &folder);

// Where the data folder lives: BULKSMS_DATA_DIR when set; else the executable's
// folder when it is writable and not a system folder; else $XDG_DATA_HOME/zenq-bulk-sms.
QString ResolveDataRoot();

// Creates the data folder and its fixed files where missing, in the product's order:
// the folder, SentItem.zenq and Templates.zenq (byte-order mark only),
// AppExclusion.zenq (empty), the Exclusion folder, ExListIndex.zenq (empty).
// Existing files are never touched; failures are ignored (the owner of a file
// reports its own error when it later needs it). Returns false if anything failed.
bool PrepareDataFolder(const CData_Paths &paths);

// The paths of this run: resolved and prepared on first use.
const CData_Paths &AppPaths();
