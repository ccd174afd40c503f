// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace client {

// What the client's main window holds for the run; every window of the client reads it.
struct ClientContext
{
    QString ClassroomKey;
    QString Grade;
    QString ClassName;
    QString ExamName;
    QString TestDisk;
    QString StudentId;
    QString MarkId;
};

} // namespace client
