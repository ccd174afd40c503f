// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sheetgrading.h"

#include <QString>

#include <functional>
#include <optional>

// A spreadsheet hand-in as the station stores it: the student's workbooks and a row that the
// teacher's side grades, under a token of the station's own.
namespace sheettask {

// A fresh random token for one hand-in.
QString newHandInToken();

// The hand-in and its workbooks in one transaction, as a write to keep trying
// (core::RetryingWrite): a try after a commit whose answer was lost finds the token stored
// and stores nothing again. Returns the rows stored (the hand-in row and its workbooks), or
// 1 when it was stored before. Throws core::Failure (core::Refused when the server refuses).
std::function<int()> handInWrite(const QString& token, const QString& markId,
                                 const QString& classroomKey, const StudentBooks& books);

// What the teacher's side made of a hand-in: nothing while it waits to be graded.
struct HandInResult
{
    int total = 0;
    QString lines;
};
// Throws core::Failure.
std::optional<HandInResult> readHandInResult(const QString& token);

} // namespace sheettask
