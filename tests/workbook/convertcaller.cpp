// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one conversion through the office that EXAM_SOFFICE names and waits for it: the tests
// kill this program while its office runs.
#include "core/workbook/convert.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QByteArray xlsx;
    QString error;
    core::convertToXlsx(QByteArrayLiteral("PK"), QStringLiteral("ods"), &xlsx, &error, 600000);
    return 0;
}
