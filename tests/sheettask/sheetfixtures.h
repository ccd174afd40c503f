// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "admin/sheetgrading.h"
#include "core/workbook/writer.h"
#include "handin.h"

#include <QByteArray>
#include <QString>

// Small task workbooks: a score sheet with Chinese text in 宋体 and Latin text in Arial.
namespace sheetfixtures {

// A1 "成绩表", A2:A4 the subjects (宋体 12); B1 "Score", B2:B4 numbers (Arial 11).
core::WorkbookWriter scoreSheet();
// The scores as a column chart with that title, placed at `row`.
void addChart(core::WorkbookWriter* book, const QString& title,
              const QString& type = QStringLiteral("bar/col/clustered"), int row = 8);
QByteArray bytes(const core::WorkbookWriter& book);
// The model of a format task: scoreSheet() with A2 in bold.
QByteArray boldModel();

// The style scoreSheet() gives cell (row, 1) or (row, 2).
core::CellStyle song();
core::CellStyle arial();

// Hands the student's workbooks in through the test's exam service as SheetTask does, under
// `token` (a fresh one when empty), for the settings file's classroom; the mark row must be
// logged in from this computer (loginIP 127.0.0.1) in an open exam. Returns the token. Throws
// core::Failure when the service refuses or cannot be reached.
QString handIn(const QString& markId, const core::StudentBooks& books, QString token = QString());

core::SheetTask task(const QString& qtype, const QString& testFileName, const QByteArray& testFile,
                     const QByteArray& rightFile, int score = 10,
                     const QString& qid = QStringLiteral("1"));

} // namespace sheetfixtures
