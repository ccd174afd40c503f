// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/workbook/writer.h"

#include <QString>

namespace lab {

// The score sheet of the spreadsheet tasks, in its state before (`done` false) or after the
// task of `kind` is done: the bank's task workbook and model, and a student's finished work.
core::WorkbookWriter scoreSheet(const QString& kind, bool done);

} // namespace lab
