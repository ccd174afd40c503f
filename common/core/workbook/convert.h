// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace core {

// LibreOffice's soffice, or empty when it is not installed. The environment variable
// EXAM_SOFFICE names another program (tests use a stand-in).
QString officeProgram();

// Converts the bytes of a workbook in another format (`suffix` "xls", "ods", ...) to .xlsx
// with LibreOffice, in a private temp folder with its own profile, so that runs in parallel
// and an open LibreOffice window do not meet. Gives up after `timeoutMs`.
bool convertToXlsx(const QByteArray& bytes, const QString& suffix, QByteArray* xlsx, QString* error,
                   int timeoutMs = 120000);

// Opens each workbook in one run of LibreOffice and saves it as `target` ("xlsx", "xls",
// "ods"): what Calc makes of a workbook that a user opens and saves. `suffixes` gives each
// input's format; a workbook that LibreOffice could not open comes back empty. The files live in a
// private temp folder (mode 0700) that is removed before this returns. Pending events are handled
// while LibreOffice works, user input excepted. False with a Chinese `error` when LibreOffice is
// missing or cannot start. A run that takes too long is ended: what it finished comes back, the
// rest empty, and `timedOut` tells.
bool convertWorkbooks(const QList<QByteArray>& books, const QStringList& suffixes,
                      const QString& target, QList<QByteArray>* out, QString* error,
                      bool* timedOut = nullptr);

} // namespace core
