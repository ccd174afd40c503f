// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

namespace examdb {

// What `regrade` works on: one exam, optionally one class.
struct RegradeArgs
{
    QString exam;
    QString grade;
    QString cls;
};

// Reads `--exam NAME [--grade G --class C]`; on a usage error returns false with the text.
bool parseRegradeArgs(const QStringList& args, RegradeArgs* parsed, QString* error);

// Grades the stored theory answers again with the console's rules and stores every mLiLun
// in one transaction; one line per student (sid, old score, new score), then the count of
// changed scores. Then each student's last spreadsheet hand-in of the exam is graded again
// (lines, records, mExcel), one line each (sid, 表格, old, new) and their count. Needs the
// open connection. Returns an exit code.
int regrade(const RegradeArgs& args, QTextStream& out, QTextStream& err);

} // namespace examdb
