// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QStringList>

namespace core::schema {

// The tables of the exam database, in creation order.
QStringList tableNames();
// The creation script of a backend, as kept under db/.
QString script(Backend b);
// The script that runs after it: the checks on score writes, the spreadsheet hand-ins and
// the record of score writes. Safe to run again on a database made by an earlier version.
QString trustScript(Backend b);

// A column that a later version added to a table of an earlier one; upgrade() adds it.
struct AddedColumn
{
    QString table;
    QString column;
    QString meaning;    // for examdb upgrade's report
    QString sqliteType; // empty: the column is not on SQLite
};
QList<AddedColumn> addedColumns();
// Those of addedColumns() that the connected database has a table for but lacks.
QList<AddedColumn> missingColumns();
// Which of the exam tables the connected database already has.
QStringList presentTables();
// Creates every table on the open connection. Throws SqlError.
void create();
// What upgrade() added.
struct Upgraded
{
    QStringList tables;
    QList<AddedColumn> columns;
};
// Adds to an existing database what the trust script creates and the columns it lacks, and
// renews its views, checks and triggers. Throws SqlError.
Upgraded upgrade();
// Drops the exam tables that exist. Throws SqlError.
void drop();

} // namespace core::schema
