// SPDX-License-Identifier: GPL-3.0-or-later
#include "typingdata.h"

#include "login.h"
#include "net/service.h"

using namespace Qt::StringLiterals;

namespace client {

namespace {

// Translates between the typing tests and the exam service's JSON: one pair of functions asks for
// a text and reads it, the other sends the finished record and reads the score.
QString testName(typing::Test test)
{
    return test == typing::Test::English ? u"english"_s : u"chinese"_s;
}

} // namespace

QJsonObject typingRequest(typing::Test test, const QString& studentId)
{
    return {{u"test"_s, testName(test)}, {u"sid"_s, idValue(studentId)}};
}

TestText testTextFrom(const QJsonObject& reply)
{
    return {typing::timeLimit(net::text(reply, u"time"_s)), net::text(reply, u"text"_s),
            net::text(reply, u"token"_s)};
}

QJsonObject recordRequest(const QString& studentId, const typing::Record& record)
{
    return {{u"sid"_s, idValue(studentId)}, {u"record"_s, typing::recordJson(record)}};
}

int scoreFromReply(const QJsonObject& reply)
{
    // The total may have a fraction and is rounded to the nearest whole, so 87.5 gives 88.
    return qRound(net::value(reply, u"total"_s).toDouble());
}

} // namespace client
