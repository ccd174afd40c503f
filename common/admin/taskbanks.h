// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/banks.h"

#include <functional>

namespace admin::banks {

// Workbooks named by a spreadsheet task larger than this are refused at import.
constexpr qint64 kMaxTaskWorkbookBytes = 20 * 1024 * 1024;

// Imports the file-operation sheet at `path` (kind, text, three file lists, score in
// columns 2 to 7) as the set named after the file. `eachRow` is told every row and its task
// kind before the row is checked. Rows are stored together at the end, in one transaction,
// only when every row passed. Throws core::SqlError.
ImportOutcome
importFileTasks(const QString& path,
                const std::function<void(int row, const QString& kind)>& eachRow = {});

// Imports the spreadsheet-task sheet at `path` (kind, text, test workbook, model workbook,
// score in columns 2 to 6); the two workbooks of each row are read from files relative to
// the sheet's folder and stored as bytes. One transaction: a stop leaves nothing of the set.
// `progress` is told each row stored. Throws core::SqlError.
ImportOutcome importSheetTasks(const QString& path,
                               const std::function<void(int row)>& progress = {});

// The message when a workbook named by a spreadsheet task cannot be read.
QString unreadableTaskFileMessage();

} // namespace admin::banks
