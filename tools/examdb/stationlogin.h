// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

// Taking back what an earlier version gave the station login (`station-login revoke`) and the
// record of writes (`audit`). Each needs the open connection and returns an exit code.
namespace examdb {

enum class LoginKind {
    Single, // SQLite: one login, no rights to tell apart
    Owner,  // holds the owner's rights over the exam tables (console, examdb, examd)
    Other,  // anything less: no program uses such a login any more
};

// Which kind the connected login is. Throws core::SqlError.
LoginKind connectedLoginKind();

// PostgreSQL and SQL Server only: SQLite has a single login.
int stationLogin(const QStringList& args, QTextStream& out, QTextStream& err);
int printAudit(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace examdb
