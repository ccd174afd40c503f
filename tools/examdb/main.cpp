// SPDX-License-Identifier: GPL-3.0-or-later
#include "examdb/commands.h"

#include <QCoreApplication>

#include <cstdio>

// Runs the command with the program name cut off, flushes both streams and returns its exit code.
int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int code = examdb::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return code;
}
