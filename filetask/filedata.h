// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/filegrading.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What the file-operation test asks of the exam service and reads from its replies.
namespace filetask {

// What the station gets of the lab's current set (`filetasks`): each task's instruction, and
// what the work folder starts with. The expected results stay with the service.
struct TaskSet
{
    QStringList titles;
    QStringList prepare; // entries, in order
};
TaskSet taskSetFromReply(const QJsonObject& reply);

// `filetest`: the listing of the student's work folder, which the service grades and stores;
// `token` makes a repeat after a lost reply the same hand-in.
QJsonObject fileTestRequest(const QString& studentId, const QString& token,
                            const Listing& listing);

// What the service made of it: the result window's lines and the score.
Grading gradingFromReply(const QJsonObject& reply);

} // namespace filetask
