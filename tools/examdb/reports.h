// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

// `export scores` and `analyze`: the console's score export and question analysis.
namespace examdb {

struct ReportArgs
{
    QString exam;  // --exam (export)
    QString set;   // --set (analyze)
    QString grade; // --grade
    QString cls;   // --class; for the export empty means every class of the grade
    QString file;  // the workbook to write (export)
};

// `scores --exam NAME --grade G [--class C] FILE`; false with the usage error.
bool parseExportArgs(const QStringList& args, ReportArgs* parsed, QString* error);
// `--set NAME --grade G --class C`; false with the usage error.
bool parseAnalyzeArgs(const QStringList& args, ReportArgs* parsed, QString* error);

// Both need the open connection and return an exit code.
int exportScores(const ReportArgs& args, QTextStream& out, QTextStream& err);
int analyzeSet(const ReportArgs& args, QTextStream& out, QTextStream& err);

} // namespace examdb
