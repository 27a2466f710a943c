#pragma once

#include "core/import/import_summary.h"

#include <QString>

// The one pending import: who asked, with which flags, into which file.
struct CImport_Request
{
    EImport_Owner owner = EImport_Owner::MainWindow;
    qsizetype rowsBefore = 0;  // the target's row count when the request was made
    QString message;           // written into each new row when setMessage
    bool skipDuplicates = false;
    bool useExclusion = false;
    bool setMessage = false;
    bool validateAsNumber = true; // false: the value check instead of the number rules
    bool excelOnly = false;       // the file dialog offers only Excel files
    QString path;

    // The requests of the windows that import.
    static CImport_Request ForMainWindow(bool skipDuplicates, bool useExclusion, const QString &composerText,
                                         qsizetype rowsBefore);
    static CImport_Request ForExclusionWizard(qsizetype rowsBefore);
    static CImport_Request ForTemplateViewer(qsizetype rowsBefore);
};

inline const QString kMsgImportingValues = QStringLiteral("Importing values from file, Please wait ...");
inline const QString kMsgReadingSheetContents = QStringLiteral("Reading contents of Excel sheet, Please wait...");
// .xlsm, .xltx and .xltm are the same package as .xlsx.
inline const QString kImportFilterAll = QStringLiteral(
    "Text & Excel Files(*.txt;*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm)|*.txt;*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm||");
inline const QString kImportFilterExcel =
    QStringLiteral("Excel Files(*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm)|*.xls;*.xlsx;*.xlsm;*.xltx;*.xltm||");
inline const QString kMsgFileMissing = QStringLiteral("File does not exist on selected location.");
inline const QString kMsgSelectValidFile = QStringLiteral("Please select a valid file.");
inline const QString kMsgSelectAnsiFile = QStringLiteral("Please select the ANSI encoded text file.");
inline const QString kMsgFileEmpty = QStringLiteral("File is empty.");
inline const QString kMsgEnterValidDetails = QStringLiteral("Please enter a valid details.");
inline const QString kMsgValueExists = QStringLiteral("Entered value already exists.");

// The Qt file-dialog form of a "Name(*.a;*.b)|*.a;*.b||" filter.
QString QtFileFilter(const QString &filter);

// Which reader a chosen file goes to (by its extension, in any letter case).
enum class EImport_File_Kind { Missing, Text, Xls, Xlsx, Invalid };
EImport_File_Kind ClassifyImportFile(const QString &path);
