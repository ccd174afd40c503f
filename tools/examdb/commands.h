#pragma once

#include <QStringList>
#include <QTextStream>

namespace examdb {

// The command's own texts are written in UTF-8 source.
inline QString qs(const char* s)
{
    return QString::fromUtf8(s);
}

enum ExitCode {
    Ok = 0,
    DatabaseError = 1, // connection or statement failed
    Usage = 2,         // unknown command or missing argument
    Refused = 3,       // would overwrite something that exists
    BadFile = 4,       // a file that cannot be read, or an import stopped by its content
    Missing = 5,       // the settings file, its classroom key or the lab's classroom row
};

// Runs one admin command (arguments without the program name) against the database
// that the settings file names.
int run(const QStringList& args, QTextStream& out, QTextStream& err);

} // namespace examdb
