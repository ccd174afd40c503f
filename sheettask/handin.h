// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sheetbooks.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// A spreadsheet hand-in as the station sends it to the exam service: the student's workbooks
// under a token of the station's own, which makes a repeat of the request the same hand-in.
// The teacher's side grades it (admin/handingrading.h); the station asks for the result.
namespace sheettask {

// A fresh random token for one hand-in.
QString newHandInToken();

// The body of the `handin` request: the mark row, the token and each workbook in base64 (null
// for one that was there but could not be read).
QJsonObject handInRequest(const QString& markId, const QString& token,
                          const core::StudentBooks& books);

// What the teacher's side made of a hand-in: nothing while it waits to be graded.
struct HandInResult
{
    int total = 0;
    QString lines;
};
// The body of the `handin/result` request.
QJsonObject handInResultRequest(const QString& token);
// The result in its reply; nothing while the hand-in waits.
std::optional<HandInResult> handInResultFrom(const QJsonObject& reply);

} // namespace sheettask
