// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "filerules.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// What the file-operation test asks of the exam service and reads from its replies.
namespace filetask {

// The tasks of the lab's current set from the service's `filetasks` reply, with what grading
// needs, in the order the service gives them.
QList<WinTask> tasksFromReply(const QJsonObject& reply);

// The body of the `score` request that stores the file-operation score of the student.
QJsonObject scoreRequest(const QString& studentId, int score);

} // namespace filetask
