// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "examdb/commands.h"

#include <QStringList>
#include <QTextStream>

// One examdb command run in this process, with what it printed.
struct ExamdbResult
{
    int code;
    QString out;
    QString err;
};

inline ExamdbResult runExamdbCommand(const QStringList& args)
{
    QString out, err;
    QTextStream o(&out), e(&err);
    const int code = examdb::run(args, o, e);
    o.flush();
    e.flush();
    return {code, out, err};
}
