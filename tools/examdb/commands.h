// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/text.h"

#include <QStringList>
#include <QTextStream>

namespace examdb {

using core::s;

enum ExitCode {
    Ok = 0,
    DatabaseError = 1, // connection or statement failed
    Usage = 2,         // unknown command or missing argument
    Refused = 3,       // would overwrite something that exists
    BadFile = 4,       // a file that cannot be read, or an import stopped by its content
    Missing = 5,       // the settings file, its classroom key or the lab's classroom row
    NoData = 6,        // an export or analysis found nothing of what was asked for
};

// Runs one admin command (arguments without the program name) against the database
// that the settings file names.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace examdb
