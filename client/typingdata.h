// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "rules/typingsession.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// What the typing tests ask of the exam service and read from its replies.
namespace client {

// `typing`: the classroom's time and current text of the test; the service notes that the
// student began it.
QJsonObject typingRequest(typing::Test test, const QString& studentId);

// What a test reads before it starts: its time limit as typing::timeLimit reads the classroom
// row's, its text (empty when there is none), and the sitting's token for the record.
struct TestText
{
    std::optional<int> minutes;
    QString article;
    QString token;
};
TestText testTextFrom(const QJsonObject& reply);

// `typing/record`: what the student did, which the service replays, grades and stores.
QJsonObject recordRequest(const QString& studentId, const typing::Record& record);

// The score in the service's reply to it.
int scoreFromReply(const QJsonObject& reply);

} // namespace client
