#pragma once

#include "core/runs/run_store.h"

#include <memory>

// The run store this program records into: the embedded database of the data folder.
CResult_Of<std::unique_ptr<CRun_Store>> OpenRunStore();

// A stored moment (milliseconds since the epoch) as local "yyyy-MM-dd HH:mm:ss"; "" for 0.
QString RunTimeText(qint64 ms);
