// bench_import MODE FILE: times one import step on a file and prints
// "seconds peak_rss_mb rows" on one line.
//   text FILE      text import into an empty list, skip duplicates on
//   xlsx FILE      column 1 of sheet 1 through the package reader, skip duplicates on
//   captions FILE  the sheet dialog's captions of sheet 1
//   list FILE      the same numbers staged straight into a list (the list's own cost)
#include "core/import/excel_import.h"
#include "core/import/text_import.h"
#include "core/import/workbook_source.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <sys/resource.h>

namespace {

double PeakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

qsizetype Run(const QString &mode, const QString &path)
{
    CRecipient_List list;
    CExclusion_Numbers exclusion;
    ImportCounters counters;
    const CImport_Request request = CImport_Request::ForMainWindow(true, false, QStringLiteral("Hello"), 0);
    CImport_Inserter inserter(list, request, exclusion, counters);
    if (mode == u"text") {
        ImportTextFile(path, inserter);
    } else if (mode == u"list") {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        const QString message = QStringLiteral("Hello");
        while (!f.atEnd())
            list.StageRow({QString::fromLatin1(f.readLine()).trimmed(), message});
    } else {
        CImport_Error_Log log;
        auto source = OpenWorkbookByMethods(path, log);
        if (!source)
            return -1;
        QStringList captions;
        source->Captions(0, captions);
        if (mode == u"captions")
            return captions.size();
        CSheet_Choice choice{0, {}, captions, std::vector<bool>(size_t(captions.size()), false)};
        choice.selected[0] = true;
        ImportSheetColumns(*source, choice, inserter, log);
    }
    return list.CommitStaged();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_import text|xlsx|captions|list FILE\n");
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    const qsizetype rows = Run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    std::printf("%.3f %.1f %lld\n", double(timer.nsecsElapsed()) / 1e9, PeakRssMb(), qlonglong(rows));
    return rows < 0 ? 1 : 0;
}
