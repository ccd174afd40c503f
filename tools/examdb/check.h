// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/settings.h"

#include <QString>
#include <QTextStream>

namespace examdb {

// Connects with the settings of `settingsPath` and reads the lab's classroom row: what a
// machine needs before its programs can run. Prints what it found, never the password.
int check(const QString& settingsPath, const core::Settings& settings, QTextStream& out,
          QTextStream& err);

// The part of check() that every program with a database connection shares: the settings
// of the connection (never the password), then whether it opens and holds the exam tables.
// checkDatabase returns Ok, DatabaseError or Missing and leaves the connection open.
void printSettings(const QString& path, const core::Settings& settings, QTextStream& out);
int checkDatabase(const core::Settings& settings, QTextStream& out, QTextStream& err);

// `text` with the settings' password blanked out, as written or as a connection string
// carries it, so that no driver message passes it on.
QString hidePassword(QString text, const core::Settings& settings);

} // namespace examdb
