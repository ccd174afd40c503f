// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/banks.h"

#include <functional>

namespace admin::banks {

// Pictures larger than this are refused at import.
constexpr qint64 kMaxPictureBytes = 5 * 1024 * 1024;

// Imports the theory sheet of the workbook at `path` as the set named after the file:
// from row 2 up to the first row whose question cell (column 2) is empty. A picture cell
// names a JPEG file relative to the workbook's folder. All rows are stored in one
// transaction, so a stop leaves nothing of the set. `progress` is told each row read.
// Throws core::SqlError.
ImportOutcome importTheory(const QString& path, const std::function<void(int row)>& progress = {});

} // namespace admin::banks
