// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

namespace examdb {

// "sheet show [--formats|--charts] FILE" and "sheet compare --kind 格式|内容|图表 MODEL STUDENT":
// what the grader reads of a workbook, for teachers and scripted checks. No database.
int runSheet(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace examdb
