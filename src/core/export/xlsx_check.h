#pragma once

#include <QString>

#include <vector>

// Reads a written .xlsx back and checks that every sheet holds its rows and ends
// properly. libxlsxwriter keeps the sheets in temporary files and does not see a
// failed write to them: on a full disk it can package a truncated sheet and report
// success. `rowsPerSheet` counts the rows with a cell, header included.
bool CheckXlsxSheets(const QString &path, const std::vector<qint64> &rowsPerSheet);
