/*
 * Builds the import settings for each owner, turns a file filter into Qt's form and classifies
 * import files. The main window's request uses the composer text as message and takes its
 * duplicate and exclusion choices from the caller. The exclusion wizard's request only skips
 * duplicates. The template viewer starts from the wizard's and switches to the value check with
 * Excel files only.
 */
#include "core/import/import_request.h"

#include <QFileInfo>

CImport_Request CImport_Request::ForMainWindow(bool skipDuplicates, bool useExclusion, const QString &composerText,
                                               qsizetype rowsBefore)
{
    CImport_Request r;
    r.owner = EImport_Owner::MainWindow;
    r.rowsBefore = rowsBefore;
    r.message = composerText;
    r.skipDuplicates = skipDuplicates;
    r.useExclusion = useExclusion;
    r.setMessage = true;
    return r;
}

CImport_Request CImport_Request::ForExclusionWizard(qsizetype rowsBefore)
{
    CImport_Request r;
    r.owner = EImport_Owner::ExclusionWizard;
    r.rowsBefore = rowsBefore;
    r.skipDuplicates = true;
    return r;
}

CImport_Request CImport_Request::ForTemplateViewer(qsizetype rowsBefore)
{
    // Starting from the exclusion wizard's request keeps duplicates skipped here too.
    CImport_Request r = ForExclusionWizard(rowsBefore);
    r.owner = EImport_Owner::TemplateViewer;
    r.validateAsNumber = false;
    r.excelOnly = true;
    return r;
}

QString QtFileFilter(const QString &filter)
{
    // "Name(*.a;*.b)|*.a;*.b||" -> "Name(*.a *.b)"
    QString name = filter.section(u'|', 0, 0);
    // Only the part before the first '|' is kept, and semicolons are swapped from the parenthesis
    // on, e.g. "Text(*.txt;*.csv)|*.txt;*.csv||" gives "Text(*.txt *.csv)".
    const qsizetype open = name.indexOf(u'(');
    if (open >= 0)
        name = name.left(open) + name.mid(open).replace(u';', u' ');
    return name;
}

EImport_File_Kind ClassifyImportFile(const QString &path)
{
    const QFileInfo info(path);
    // A directory or a missing path is Missing before any extension is looked at.
    if (!info.exists() || !info.isFile())
        return EImport_File_Kind::Missing;
    // Only the text after the last dot counts, compared without regard to case, so "a.tar.XLS" is
    // Xls.
    const QString ext = info.suffix().toLower();
    if (ext == u"txt")
        return EImport_File_Kind::Text;
    if (ext == u"xls")
        return EImport_File_Kind::Xls;
    if (ext == u"xlsx" || ext == u"xlsm" || ext == u"xltx" || ext == u"xltm")
        return EImport_File_Kind::Xlsx;
    return EImport_File_Kind::Invalid;
}
