// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>
#include <QTextStream>

// The station login (`station-login grant|check`), the trust script on an existing database
// (`upgrade`) and the record of writes (`audit`). Each needs the open connection and returns
// an exit code.
namespace examdb {

enum class LoginKind {
    Single,  // SQLite: one login, no rights to tell apart
    Owner,   // holds the owner's rights over the exam tables (the teacher's machine)
    Station, // anything less
};

// Which kind the connected login is. Throws core::SqlError.
LoginKind connectedLoginKind();

// What the connected login lacks of the station's rights, as "table: privilege (columns)"
// texts (PostgreSQL and SQL Server). Throws core::SqlError.
QStringList missingStationRights();

// PostgreSQL and SQL Server only: SQLite has a single login.
int stationLogin(const QStringList& args, QTextStream& out, QTextStream& err);
int upgradeSchema(QTextStream& out, QTextStream& err);
int printAudit(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace examdb
