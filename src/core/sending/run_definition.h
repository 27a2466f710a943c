#pragma once

#include "core/runs/run_store.h"
#include "core/sending/send_options.h"

#include <optional>

// A run's options and devices as the run database keeps them, so that a resumed run
// goes out exactly as the one it continues: same format, screening, pauses, retries,
// stores, quotas, devices with their modes and service centres.
CRun_Definition MakeRunDefinition(const QString &origin, const QString &message, const CSend_Options &options);

// The key a device's sent parts and status reports are kept under in the run database.
QString DeviceKey(const CRun_Device &device);

// The options of a stored run; nullopt when its record is not one this program wrote.
std::optional<CSend_Options> RunOptions(const CRun_Definition &definition);
