#pragma once

#include "core/settings.h"

#include <QStringList>

namespace core::schema {

// The tables of the exam database, in creation order.
QStringList tableNames();
// The creation script of a backend, as kept under db/.
QString script(Backend b);
// Which of the exam tables the connected database already has.
QStringList presentTables();
// Creates every table on the open connection. Throws SqlError.
void create();
// Drops the exam tables that exist. Throws SqlError.
void drop();

} // namespace core::schema
