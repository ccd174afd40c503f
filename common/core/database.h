#pragma once

#include "core/settings.h"

#include <QSqlDatabase>
#include <QString>

namespace core::db {

struct OpenResult
{
    bool ok = false;
    QString error; // the driver's text; never holds the password
};

enum class OpenMode {
    Existing,   // the programs: a missing SQLite file is a failed connection
    CreateFile, // the admin command may create a new SQLite file
};

// Opens the program's one connection from the settings. Any earlier one is closed first.
OpenResult open(const Settings& settings, OpenMode mode = OpenMode::Existing);
QSqlDatabase connection();
Backend backend();
void close();

} // namespace core::db
