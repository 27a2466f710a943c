/*
 * Opens the store a run records into at the data folder's run database path, passing an open
 * failure on unchanged, and formats stored run times for display, empty for 0 or below.
 */
#include "core/runs/run_store_location.h"

#include "core/app/data_folder.h"
#include "core/runs/sqlite_run_store.h"

#include <QDateTime>

CResult_Of<std::unique_ptr<CRun_Store>> OpenRunStore()
{
    auto opened = CSqlite_Run_Store::Open(AppPaths().runDatabase);
    if (!opened.ok())
        return opened.result;
    return std::unique_ptr<CRun_Store>(std::move(opened.value));
}

QString RunTimeText(qint64 ms)
{
    if (ms <= 0)
        return {};
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}
