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

} // namespace core
