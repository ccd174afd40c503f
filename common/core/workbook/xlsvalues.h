// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workbook/xlsxreader.h"

#include <memory>

namespace core {

// The cell values of sheet `sheet` of an .xls file through FreeXL, without formats,
// formulas or charts. Null when FreeXL is not built in or cannot read the file (it refuses
// many real files, for example those with charts); the caller then converts the file.
std::shared_ptr<WorkbookData> readXlsValues(const QString& path, int sheet);

} // namespace core
