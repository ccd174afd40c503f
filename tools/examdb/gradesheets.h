// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

namespace examdb {

// "grade sheets [--watch]": grades every waiting spreadsheet hand-in, one line each (hid, sid,
// total); with --watch goes on grading new ones as they arrive until interrupted (Ctrl+C).
// Needs the open connection. Returns an exit code.
int gradeSheets(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace examdb
