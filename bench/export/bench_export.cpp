// Writes N sent-item rows (default 1,000,000) with each export writer and prints, per
// format, the wall time, the CPU time and the peak memory above the rows (the peak
// is reset after the rows are built). Rows: a unique number, one of 50 campaign
// messages (30 to 160 characters), a date in 2024, a sent or failed status; the same
// rows compare_export.py gives openpyxl and xlwt. After the .xlsx export it prints
// the bound the writer is held to: the CPU time of a plain deflate, at the level
// the writer uses, of the same worksheet XML (inflated back from the file).
//
//   bench_export [ROWS] [FOLDER] [FORMAT...]

#include "core/export/export_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QString Message(int k)
{
    QString text = QStringLiteral("Campaign %1: Dear customer, your offer code is %2. ").arg(k).arg(1000 + k * 37);
    while (text.size() < 30 + (k * 53) % 131)
        text += QStringLiteral("More text. ");
    return text.left(30 + (k * 53) % 131);
}

CExport_Table Rows(int count)
{
    QString messages[50];
    for (int k = 0; k < 50; ++k)
        messages[k] = Message(k);
    const QString sent = QStringLiteral("Message sent successfully.");
    const QString failed = QStringLiteral("Error : +CMS ERROR: 500");
    CExport_Table table(4);
    table.Reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString date = QStringLiteral("%1/%2/2024").arg(i % 28 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(i / 28 % 12 + 1, 2, 10, QLatin1Char('0'));
        table.AddRow({QStringLiteral("+4477%1").arg(i, 8, 10, QLatin1Char('0')), messages[i % 50], date,
                      i % 10 == 9 ? failed : sent});
    }
    return table;
}

long KiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLong();
    }
    return -1;
}

void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

struct CDeflate_Bound
{
    double cpuSeconds = 0;
    double xmlBytes = 0;
    double deflatedBytes = 0;
};

// Inflates every worksheet of the package and deflates it again as one raw stream
// at zlib level 1 in 256 KB pieces (the writer's level and piece size), timing the
// deflate calls only.
CDeflate_Bound PlainDeflate(const QString &path)
{
    CDeflate_Bound bound;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (zip == nullptr)
        return bound;
    std::vector<unsigned char> in(256 * 1024), out(256 * 1024);
    for (int at = unzGoToFirstFile(zip); at == UNZ_OK; at = unzGoToNextFile(zip)) {
        char name[256];
        if (unzGetCurrentFileInfo64(zip, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK
            || !QByteArray(name).startsWith("xl/worksheets/") || unzOpenCurrentFile(zip) != UNZ_OK)
            continue;
        z_stream s{};
        deflateInit2(&s, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        for (;;) {
            const int n = unzReadCurrentFile(zip, in.data(), unsigned(in.size()));
            const int flush = n > 0 ? Z_NO_FLUSH : Z_FINISH;
            bound.xmlBytes += qMax(n, 0);
            s.next_in = in.data();
            s.avail_in = uInt(qMax(n, 0));
            const double cpu = CpuSeconds();
            int z = Z_OK;
            do {
                s.next_out = out.data();
                s.avail_out = uInt(out.size());
                z = deflate(&s, flush);
                bound.deflatedBytes += double(out.size() - s.avail_out);
            } while (s.avail_out == 0 || (flush == Z_FINISH && z != Z_STREAM_END));
            bound.cpuSeconds += CpuSeconds() - cpu;
            if (n <= 0)
                break;
        }
        deflateEnd(&s);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return bound;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rows = args.size() > 1 ? args[1].toInt() : 1000000;
    const QString folder = args.size() > 2 ? args[2] : QDir::tempPath();
    QStringList formats = args.mid(3);
    if (formats.isEmpty())
        formats = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("txt"), QStringLiteral("html")};
    const CExport_Table table = Rows(rows);
    for (const QString &name : formats) {
        CExport_Request request;
        request.member = EExport_Member::SentItems;
        if (!ParseExportFormat(name, request.format))
            return 2;
        request.filter.from = QDate(2024, 1, 1);
        request.filter.to = QDate(2024, 12, 31);
        request.path = QDir(folder).filePath(QStringLiteral("bench_export"));
        const long before = KiB("VmRSS:");
        ResetPeak();
        QElapsedTimer wall;
        wall.start();
        const double cpu = CpuSeconds();
        const CResult_Of<CExport_Outcome> written = RunExport(request, table);
        const double cpuUsed = CpuSeconds() - cpu;
        const double wallUsed = double(wall.elapsed()) / 1000.0;
        const long peakAbove = KiB("VmHWM:") - before;
        std::printf("ours %-5s rows %d  wall %7.2f s  cpu %7.2f s  peak above rows %6.1f MB  file %7.1f MB  %s\n",
                    qPrintable(name), rows, wallUsed, cpuUsed, double(peakAbove) / 1024.0,
                    double(QFileInfo(written.value.path).size()) / 1e6,
                    written.ok() ? "ok" : qPrintable(written.result.text));
        std::fflush(stdout);
        if (written.ok() && request.format == EExport_Format::Xlsx) {
            const CDeflate_Bound bound = PlainDeflate(written.value.path);
            std::printf("deflate level 1 of the same sheet XML (%.1f MB to %.1f MB): cpu %.2f s; "
                        "ours is %.2fx of it\n",
                        bound.xmlBytes / 1e6, bound.deflatedBytes / 1e6, bound.cpuSeconds,
                        cpuUsed / bound.cpuSeconds);
            std::fflush(stdout);
        }
        QFile::remove(written.value.path);
        if (!written.ok())
            return 1;
    }
    return 0;
}
